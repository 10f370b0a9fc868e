/*
 * Shows the cropped picture for approval and ends in one of two ways: retake discards the file and
 * goes back, continue hands the result to the host. Texts are looked up at every appearance, while
 * frames and constraints are set once, in the first layout pass. The configuration, picture and
 * sizes must therefore be in place before that pass; later changes to them do not reach the
 * layout.
 */
#include "Document/LMDocReviewViewController.h"

#include "Core/FlowCompletion.h"
#include "Core/GlobalMethods.h"
#include "Document/DocScreens.h"
#include "Document/LMDocFrameLayout.h"
#include "Document/LMDocsViewController.h"
#include "Network/LMMixpanelManager.h"
#include "uikit/UIClassRegistry.h"

namespace kavori {

UIKIT_REGISTER_VIEW_CONTROLLER(LMDocReviewViewController);

namespace {

constexpr graphics::CGFloat kButtonCornerRadius = 3.8;

// The host's title for the button's normal state, with the storyboard's as the default.
void lookUpTitle(const std::weak_ptr<uikit::UIButton>& outlet, const std::string& key) {
    auto button = outlet.lock();
    if (!button) return;
    const auto normal = uikit::UIControlState::normal;
    // The default is the title showing now, so on a second appearance it is the one set by the
    // first.
    button->setTitle(GlobalMethods::shared().getLocalizedString(key, button->title(normal).value_or("")), normal);
}

}  // namespace

// The actions capture a bare this, so they must not be run after the controller is gone.
LMDocReviewViewController::LMDocReviewViewController()
    : completionHandler(PortraitScreen::noCompletion()) {
    registerOutlet("docImageView", docImageView);
    registerOutlet("retakeButton", retakeButton);
    registerOutlet("continueButton", continueButton);
    registerOutlet("titleText", titleText);
    registerOutlet("instructionText", instructionText);
    registerOutlet("instructionText2", instructionText2);
    registerOutlet("instructionView", instructionView);
    registerOutlet("centerVertically", centerVertically);
    registerOutlet("viewWidth", viewWidth);
    registerOutlet("documentAspectRatio", documentAspectRatio);
    registerOutlet("portholeHeight", portholeHeight);
    registerOutlet("docImageHeight", docImageHeight);
    registerOutlet("portholeWidth", portholeWidth);
    registerOutlet("docImageWidth", docImageWidth);
    registerAction("retakeTapped:", [this](const Sender& sender) { retakeTapped(sender); });
    registerAction("continueTapped:", [this](const Sender& sender) { continueTapped(sender); });
}

void LMDocReviewViewController::viewWillAppear(bool animated) {
    PortraitScreen::viewWillAppear(animated);
    setTexts();
    if (auto label = instructionText2.lock()) DocScreens::addLabelShadow(*label);
}

void LMDocReviewViewController::setTexts() {
    if (auto label = titleText.lock()) {
        label->setText(DocScreens::shownText(lmDocConfig->reviewPageTitleText, "docReviewTitle", reviewPageTitleText));
    }
    setDescriptionText(DocScreens::shownText(lmDocConfig->reviewPageDescriptionText, "docReviewDescription",
                                             reviewPageInstructionText));
    lookUpTitle(retakeButton, "docReviewRetakeButton");
    lookUpTitle(continueButton, "docReviewContinueButton");
}

// Both labels get the text whichever layout is used, so setupLayout only has to choose which one
// is visible.
void LMDocReviewViewController::setDescriptionText(const std::string& text) {
    if (auto label = instructionText.lock()) label->setText(text);
    if (auto label = instructionText2.lock()) label->setText(text);
}

void LMDocReviewViewController::viewWillLayoutSubviews() {
    PortraitScreen::viewWillLayoutSubviews();
    // UIKit calls this for every layout pass; the flag keeps the constraints from being set again
    // each time.
    if (!uiSetupDone) setupLayout();
    uiSetupDone = true;
}

void LMDocReviewViewController::setupLayout() {
    // Only the change to A4 is made here. The card layout is the scene as it was loaded, so
    // nothing switches back.
    if (LMDocFrameLayout::choose(*lmDocConfig).textLayout == DocLayout::a4) {
        if (auto holder = instructionView.lock()) holder->setHidden(true);
        if (auto label = instructionText2.lock()) label->setHidden(false);
        if (auto centre = centerVertically.lock()) centre->setActive(false);
    }
    if (auto imageView = docImageView.lock()) imageView->setImage(docImage);

    const graphics::CGFloat screenWidth = view()->frame().width();
    // The width the picture is laid out at, from which its height follows below. It stays the
    // screen's width when padding is on, because a padded crop spans the whole screen, or when no
    // image width was given.
    graphics::CGFloat referenceWidth = screenWidth;
    auto widthOffset = docImageWidth.lock();
    if (lmDocConfig->addPadding) {
        if (widthOffset) widthOffset->setConstant(0);
    } else if (imageViewWidth) {
        referenceWidth = *imageViewWidth;
        // The constant is a difference from the screen width: an image 335 wide on a 375 screen
        // gives -40.
        if (widthOffset) widthOffset->setConstant(*imageViewWidth - screenWidth);
    }

    for (const auto& outlet : {retakeButton, continueButton}) {
        if (auto button = outlet.lock()) button->layer()->cornerRadius = kButtonCornerRadius;
    }

    // The image view takes the picture's aspect; a picture without width has none.
    const graphics::CGSize imageSize = docImage ? docImage->size() : graphics::CGSize{};
    // At a reference width of 335, a picture of 2680 x 1600 gets 335 * 1600 / 2680 = 200 points.
    // Without a picture the size is zero, the division is skipped and the scene's own height
    // stays.
    if (auto height = docImageHeight.lock(); height && imageSize.width > 0) {
        height->setConstant(referenceWidth * imageSize.height / imageSize.width);
    }
    if (auto height = portholeHeight.lock()) height->setConstant(portHeight);
    if (auto width = portholeWidth.lock()) width->setConstant(portWidth);
}

// The file is discarded while result still names it, before the screen is dismissed.
void LMDocReviewViewController::retakeTapped(const Sender&) {
    LMMixpanelManager::track("Doc Review Retake", {});
    // A picture retaken before continue is never the host's: its file goes.
    FlowCompletion::in(completionHandler).discardUndelivered(result);
    dismiss(true);
}

void LMDocReviewViewController::continueTapped(const Sender&) {
    LMMixpanelManager::track("Doc Capture Completed", {{"ViewController", "Document Review"}});
    // The screen does not dismiss itself here; it is passed along with the result, and the missing
    // error marks success.
    continue_.tell(FlowCompletion::in(completionHandler), std::nullopt, result,
                   std::static_pointer_cast<LMDocReviewViewController>(shared_from_this()));
}

}  // namespace kavori
