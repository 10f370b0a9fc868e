/*
 * Shows the camera, takes pictures on request and passes each outcome to the host's completion or
 * to a review screen. The static start wraps the host's handler in one FlowCompletion and hands it
 * to whichever screen comes first. Each appearance resets the capture state, starts the camera and
 * has the next layout pass size the porthole; once the screen has appeared, the crop area is taken
 * from the porthole as laid out. A tap sets isCapturing, and the camera's answer comes back
 * through handleCaptureResult, which clears it and picks between error, direct report and review.
 * Outlets are weak and are locked before each use, so a view absent from the scene skips its step.
 */
#include "Document/LMDocsViewController.h"

#include <cstdio>

#include "Core/GlobalMethods.h"
#include "Core/FlowCompletion.h"
#include "Document/DocScreens.h"
#include "Document/LMDocCamera.h"
#include "Document/LMDocFrameLayout.h"
#include "Document/LMDocInstructionsViewController.h"
#include "Document/LMDocReviewViewController.h"
#include "Network/LMMixpanelManager.h"
#include "UI/PortholeView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIDevice.h"
#include "uikit/UIImageContentsOfFile.h"
#include "uikit/UIImageNamed.h"

namespace kavori {

UIKIT_REGISTER_VIEW_CONTROLLER(LMDocsViewController);

namespace {

constexpr graphics::CGFloat kA4CameraStackBottom = 25;

foundation::Error unknownError() { return GlobalMethods::shared().getNSError("", KavoriParams::Error::unknownError); }

}  // namespace

LMDocsViewController::LMDocsViewController()
    : frameworkBundle(KavoriSDK::frameworkBundle()),
      completionHandler(PortraitScreen::noCompletion()) {
    // The strings tie the storyboard's outlet names to these members. A name that differs from the
    // scene leaves its member empty, and the code using it then skips its work.
    registerOutlet("lmDocCamera", lmDocCamera);
    registerOutlet("flashButton", flashButton);
    registerOutlet("titleText", titleText);
    registerOutlet("instructionText", instructionText);
    registerOutlet("centerView", centerView);
    registerOutlet("rightPaddingView", rightPaddingView);
    registerOutlet("leftPaddingView", leftPaddingView);
    registerOutlet("a4FrameHeight", a4FrameHeight);
    registerOutlet("aspectRatioConstraint", aspectRatioConstraint);
    registerOutlet("cardFrameHeight", cardFrameHeight);
    registerOutlet("pageSideText", pageSideText);
    registerOutlet("instructionText2", instructionText2);
    registerOutlet("instructionTopConstraint", instructionTopConstraint);
    registerOutlet("cameraStackBottomConstraint", cameraStackBottomConstraint);
    registerOutlet("instructionView", instructionView);
    // The blocks capture plain this because shared_from_this cannot be used in a constructor,
    // where no shared owner exists yet.
    registerAction("captureTapped:", [this](const Sender& sender) { captureTapped(sender); });
    registerAction("toggleBrightness:", [this](const Sender& sender) { toggleBrightness(sender); });
    registerAction("cancelActionWithSender:", [this](const Sender& sender) { cancelAction(sender); });
}

LMDocsViewController::~LMDocsViewController() = default;

void LMDocsViewController::start(const std::shared_ptr<uikit::UIViewController>& presenting,
                                 std::shared_ptr<LMDocConfig> config, HostCompletionHandler completionHandler) {
    // This test comes before the handler is wrapped, so the host's own handler is called directly.
    // It may be empty, hence the check before the call.
    if (!KavoriSDK::isInitialized()) {
        if (completionHandler) {
            completionHandler(GlobalMethods::shared().getNSError("", KavoriParams::Error::sdkNotInitialized),
                              std::nullopt, presenting);
        }
        return;
    }
    if (!config) config = std::make_shared<LMDocConfig>();
    // From here on, failures and screens use the wrapped handler; the parameter has been moved
    // from and must not be used again.
    HostCompletionHandler flow = FlowCompletion(std::move(completionHandler));
    // Without a screen to present from, or without its screens, the flow cannot run: the
    // host hears so instead of waiting.
    if (!presenting) {
        std::fprintf(stderr, "KavoriSDK: the document flow needs a presenting screen\n");
        flow(unknownError(), std::nullopt, presenting);
        return;
    }
    std::shared_ptr<uikit::UIViewController> first;
    // The else belongs to the outer test. When the instructions page is wanted but cannot be made,
    // the camera screen is not tried instead: first stays null and the host gets the unknown error
    // below.
    if (config->showInstructionsPage) {
        if (auto instructions = DocScreens::instantiate<LMDocInstructionsViewController>("LMDocInstructionsViewController")) {
            instructions->lmDocConfig = config;
            instructions->completionHandler = flow;
            first = instructions;
        }
    } else if (auto capture = DocScreens::instantiate<LMDocsViewController>("LMDocsViewController")) {
        capture->lmDocConfig = config;
        capture->completionHandler = flow;
        first = capture;
    }
    if (!first) {
        flow(unknownError(), std::nullopt, presenting);
        return;
    }
    // Handler and configuration are set before this call because presenting loads the view and
    // runs the appearance code that reads them.
    presenting->present(first, true);
}

void LMDocsViewController::setLMDocConfig(std::shared_ptr<LMDocConfig> config) { lmDocConfig = std::move(config); }

void LMDocsViewController::viewDidLoad() {
    PortraitScreen::viewDidLoad();
    LMMixpanelManager::trackSDKInitialized();
}

void LMDocsViewController::viewWillAppear(bool animated) {
    PortraitScreen::viewWillAppear(animated);
    setupFlashButton();
    setTexts();
    // Appearing again, for instance after a review is closed, starts afresh: taps are accepted,
    // the next layout pass runs setupFrame again, and one camera error may be reported anew.
    isCapturing = false;
    frameSetupDone = false;
    cameraError_.rearm();

    if (auto camera = lmDocCamera.lock()) {
        // The camera callback holds the screen weakly, so a camera view that keeps it does not
        // keep its own screen alive. An answer that arrives after the screen is gone is dropped.
        std::weak_ptr<LMDocsViewController> weakSelf =
            std::static_pointer_cast<LMDocsViewController>(shared_from_this());
        camera->startCamera([weakSelf](std::optional<foundation::Error> error,
                                       std::optional<foundation::Dictionary> result) {
            if (auto self = weakSelf.lock()) self->handleCaptureResult(std::move(error), std::move(result));
        });
    }

    const double ratio = LMDocFrameLayout::choose(*lmDocConfig).ratio;
    // The outlet is replaced by the constraint that setMultiplier returns, so that the next
    // appearance adjusts that one and not its predecessor.
    if (auto aspect = aspectRatioConstraint.lock()) aspectRatioConstraint = aspect->setMultiplier(1 / ratio);

    if (auto label = instructionText2.lock()) DocScreens::addLabelShadow(*label);
    if (auto label = pageSideText.lock()) DocScreens::addLabelShadow(*label);

    // The launch event reports the texts in the labels, so this has to follow setTexts. A missing
    // label is sent as no text.
    auto title = titleText.lock();
    auto side = pageSideText.lock();
    LMMixpanelManager::track("Doc Capture Launched",
                             LMDocFrameLayout::launchProperties(*lmDocConfig, title ? title->text() : std::nullopt,
                                                                side ? side->text() : std::nullopt));
}

void LMDocsViewController::setupFlashButton() {
    auto button = flashButton.lock();
    if (!button) return;
    // Both branches set tint and enabled state, since this runs on each appearance and must undo
    // an earlier choice. Without the flash option the button is disabled and turned white, not
    // hidden.
    if (lmDocConfig->showFlashButton) {
        button->setTintColor(graphics::UIColor{162.0 / 255, 162.0 / 255, 162.0 / 255, 1});
        button->setEnabled(true);
    } else {
        button->setTintColor(graphics::UIColor::white());
        button->setEnabled(false);
    }
}

void LMDocsViewController::setTexts() {
    if (auto label = titleText.lock()) {
        label->setText(DocScreens::shownText(lmDocConfig->capturePageTitleText, "docCaptureTitle", capturePageTitleText));
    }
    setDescriptionText(DocScreens::shownText(lmDocConfig->capturePageDescriptionText, "docCaptureDescription",
                                         capturePageDescriptionText));
    if (auto label = pageSideText.lock()) {
        label->setText(DocScreens::shownText(lmDocConfig->capturePageSubText, "docCaptureSubText", capturePageDocSideText));
    }
}

void LMDocsViewController::setDescriptionText(const std::string& text) {
    // Both labels get the text because the layout is chosen later: for A4, setupFrame shows
    // instructionText2 and hides instructionView.
    if (auto label = instructionText.lock()) label->setText(text);
    if (auto label = instructionText2.lock()) label->setText(text);
}

void LMDocsViewController::viewWillLayoutSubviews() {
    PortraitScreen::viewWillLayoutSubviews();
    if (auto camera = lmDocCamera.lock()) camera->updateCameraOrientation();
    // Runs before the subviews are placed, so the new constraint constants count in this same
    // pass. The flag keeps later passes from repeating the work until viewWillAppear clears it.
    if (!frameSetupDone) setupFrame();
    frameSetupDone = true;
}

void LMDocsViewController::viewDidLayoutSubviews() {
    PortraitScreen::viewDidLayoutSubviews();
    // The camera view is placed by this very pass: the preview follows its new bounds.
    if (auto camera = lmDocCamera.lock()) camera->updateCameraOrientation();
}

// The device must lie sideways and the status bar must not be portrait. A phone turned sideways
// under a portrait bar therefore counts as portrait, as does one lying flat.
bool LMDocsViewController::isLandscape() const {
    const auto device = uikit::UIDevice::current().orientation();
    const auto bar = uikit::UIApplication::shared().statusBarOrientation();
    const bool deviceLandscape =
        device == uikit::UIDeviceOrientation::landscapeLeft || device == uikit::UIDeviceOrientation::landscapeRight;
    const bool barPortrait =
        bar == uikit::UIInterfaceOrientation::portrait || bar == uikit::UIInterfaceOrientation::portraitUpsideDown;
    return deviceLandscape && !barPortrait;
}

void LMDocsViewController::setupFrame() {
    const auto& root = view();
    frame = root->frame();
    // Width and height are exchanged so that the frame is measured as if upright: 800 by 400
    // becomes 400 by 800. setupCaptureArea later reads this width too, so it depends on setupFrame
    // having run.
    if (isLandscape()) frame = {frame.origin.x, frame.origin.y, frame.height(), frame.width()};

    const DocFrameChoice choice = LMDocFrameLayout::choose(*lmDocConfig);
    if (choice.textLayout == DocLayout::a4) {
        if (auto label = instructionText2.lock()) label->setHidden(false);
        if (auto holder = instructionView.lock()) holder->setHidden(true);
        if (auto bottom = cameraStackBottomConstraint.lock()) bottom->setConstant(kA4CameraStackBottom);
    }

    auto porthole = centerView.lock();
    const graphics::CGFloat inset = porthole ? porthole->inset : 0;
    const DocFrameSize size = LMDocFrameLayout::frameSize(frame.width(), inset, choice.ratio);
    auto camera = lmDocCamera.lock();
    // These first crop sizes come from calculation, not from placed views; setupCaptureArea
    // replaces them when the screen has appeared.
    if (camera) camera->middleViewWidth = size.holeWidth;

    auto card = cardFrameHeight.lock();
    auto a4 = a4FrameHeight.lock();
    // One height constraint is switched off before the other is switched on, so the two are never
    // active together and cannot conflict. Only the active one receives the computed height.
    const bool cardFrame = choice.frameHeight == DocLayout::card;
    if (cardFrame) {
        if (a4) a4->setActive(false);
        if (card) card->setActive(true);
    } else {
        if (card) card->setActive(false);
        if (a4) a4->setActive(true);
    }
    if (auto active = cardFrame ? card : a4) active->setConstant(size.frameHeight);
    if (camera) camera->middleViewHeight = size.holeHeight;
}

void LMDocsViewController::viewDidAppear(bool animated) {
    PortraitScreen::viewDidAppear(animated);
    setupCaptureArea();
}

void LMDocsViewController::setupCaptureArea() {
    auto porthole = centerView.lock();
    auto camera = lmDocCamera.lock();
    // Without both views the sizes from setupFrame stay in force.
    if (!porthole || !camera) return;
    const DocCaptureArea area =
        LMDocFrameLayout::captureArea(porthole->frame(), porthole->inset, lmDocConfig->addPadding, frame.width());
    camera->middleViewHeight = area.height;
    camera->middleViewWidth = area.width;
    camera->cardOrigin = area.origin;
}

void LMDocsViewController::captureTapped(const Sender&) {
    // One picture at a time.
    if (isCapturing) return;
    auto camera = lmDocCamera.lock();
    // The camera is checked before the flag is set. The other way round, a missing camera would
    // leave isCapturing true and block further taps. The flag is also set before captureImage, so
    // an answer given during that call can clear it.
    if (!camera) return;
    isCapturing = true;
    camera->captureImage();
}

void LMDocsViewController::toggleBrightness(const Sender&) {
    if (auto camera = lmDocCamera.lock()) camera->toggleTorch();
    if (auto button = flashButton.lock()) {
        // The image is picked from the flag's value before the flip: on the first tap isFlashOn is
        // false, so "torchOn" is shown and the flag then becomes true. Flipping first would swap
        // the images.
        button->setImage(uikit::UIImageNamed(isFlashOn ? "torchOff" : "torchOn", *frameworkBundle),
                         uikit::UIControlState::normal);
    }
    isFlashOn = !isFlashOn;
}

// Rebuilt from the stored handler on each call, so the screen keeps no second copy of the flow
// that could drift from completionHandler.
FlowCompletion LMDocsViewController::flow() { return FlowCompletion::in(completionHandler); }

void LMDocsViewController::handleCaptureResult(std::optional<foundation::Error> error,
                                               std::optional<foundation::Dictionary> result) {
    isCapturing = false;
    // This strong reference keeps the screen alive through the dismissal and lets it be handed to
    // the host afterwards.
    auto self = std::static_pointer_cast<LMDocsViewController>(shared_from_this());
    if (error) {
        dismiss(false);
        trackCaptureFinished(error);
        // The load and the appearance each start the camera: one refusal reaches the host.
        cameraError_.tell(flow(), error, std::nullopt, self);
        return;
    }
    // The result's file: a path that is no text or empty is no result.
    const foundation::Value* uri = result ? foundation::find(*result, "imageUri") : nullptr;
    const std::string* path = uri ? uri->string() : nullptr;
    if (!path || path->empty()) {
        finishWithError(unknownError());
        return;
    }
    if (!lmDocConfig->showReviewPage) {
        // The screen stays up: each further picture is reported as it arrives.
        trackCaptureFinished(std::nullopt);
        // When tell reports that the host did not get the result, it goes to discardUndelivered,
        // as nobody else will take charge of it.
        if (!flow().tell(std::nullopt, result, self)) flow().discardUndelivered(result);
        return;
    }
    // Closed while the picture was taken: no review over a flow that is over.
    if (flow().hasHeardEnd()) {
        flow().discardUndelivered(result);
        return;
    }
    // The path points into result, so result must stay unmoved until the image is loaded;
    // presentReview then takes its own copy. An unreadable file or a missing review scene ends in
    // the same unknown error.
    auto image = uikit::UIImageContentsOfFile(*path);
    if (!image || !presentReview(*result, image)) finishWithError(unknownError());
}

// Uses tell and not end, so the flow stays open and the user can take another picture; isCapturing
// was already cleared by the caller.
void LMDocsViewController::finishWithError(const foundation::Error& error) {
    trackCaptureFinished(error);
    flow().tell(error, std::nullopt, std::static_pointer_cast<LMDocsViewController>(shared_from_this()));
}

bool LMDocsViewController::presentReview(const foundation::Dictionary& result,
                                         const std::shared_ptr<graphics::UIImage>& image) {
    auto review = DocScreens::instantiate<LMDocReviewViewController>("LMDocReviewViewController");
    if (!review) return false;
    review->completionHandler = flow();
    review->docImage = image;
    review->result = result;
    review->docCaptureVC = std::static_pointer_cast<LMDocsViewController>(shared_from_this());
    review->lmDocConfig = lmDocConfig;
    // The review gets the porthole's current size so that its picture can match. A porthole 340
    // wide with an inset of 10 gives an image width of 340 - 20 = 320. Without a porthole the
    // review keeps its zero sizes and empty width.
    if (auto porthole = centerView.lock()) {
        review->portHeight = porthole->frame().height();
        review->portWidth = porthole->frame().width();
        review->imageViewWidth = porthole->frame().width() - 2 * porthole->inset;
    }
    present(review, true);
    return true;
}

// A missing error means success. Failures add the code and message to the same base properties.
void LMDocsViewController::trackCaptureFinished(const std::optional<foundation::Error>& error) const {
    foundation::Dictionary properties{{"ViewController", "Document Capture"}};
    if (!error) {
        LMMixpanelManager::track("Doc Capture Completed", properties);
        return;
    }
    properties["Error Code"] = error->code;
    properties["Error Message"] = error->localizedDescription();
    LMMixpanelManager::track("Doc Capture Failed", properties);
}

void LMDocsViewController::cancelAction(const Sender&) {
    if (auto camera = lmDocCamera.lock()) camera->stopCamera();
    LMMixpanelManager::track("Doc Capture Dismissed", {});
    // Held for the same reason as in handleCaptureResult: the dismissal may release the screen
    // before the host is told.
    auto self = std::static_pointer_cast<LMDocsViewController>(shared_from_this());
    // The host's screen, two levels down, removes the instructions screen and this one at once.
    auto hostScreen = instructionsVC ? instructionsVC->presentingViewController() : nullptr;
    if (hostScreen) hostScreen->dismiss(false);
    else dismiss(true);
    // Ending comes last, after the dismissal was requested. A picture still under way then meets a
    // flow that has ended, which the review path checks through hasHeardEnd.
    flow().end(GlobalMethods::shared().getNSError("", KavoriParams::Error::userCancelled), std::nullopt, self);
}

void LMDocsViewController::viewWillDisappear(bool animated) {
    PortraitScreen::viewWillDisappear(animated);
    // Covers each way of leaving the screen, including a review placed over it; the next
    // viewWillAppear starts the camera again.
    if (auto camera = lmDocCamera.lock()) camera->stopCamera();
}

}  // namespace kavori
