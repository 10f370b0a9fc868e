#include "Document/LMDocInstructionsViewController.h"

#include "Core/FlowCompletion.h"
#include "Core/GlobalMethods.h"
#include "Document/DocScreens.h"
#include "Document/LMDocsViewController.h"
#include "Network/LMMixpanelManager.h"
#include "uikit/UIClassRegistry.h"

namespace kavori {

UIKIT_REGISTER_VIEW_CONTROLLER(LMDocInstructionsViewController);

namespace {

// The host's text for key, with what the label shows now as the default.
void lookUpText(const std::weak_ptr<uikit::UILabel>& outlet, const std::string& key) {
    auto label = outlet.lock();
    if (!label) return;
    label->setText(GlobalMethods::shared().getLocalizedString(key, label->text().value_or("")));
}

}  // namespace

LMDocInstructionsViewController::LMDocInstructionsViewController()
    : completionHandler(PortraitScreen::noCompletion()) {
    registerOutlet("titleLabel", titleLabel);
    registerOutlet("tip1", tip1);
    registerOutlet("tip2", tip2);
    registerOutlet("tip3", tip3);
    registerOutlet("proceedButton", proceedButton);
    registerOutlet("captureButton", captureButton);
    registerAction("captureDocTapped:", [this](const Sender& sender) { captureDocTapped(sender); });
}

void LMDocInstructionsViewController::viewWillAppear(bool animated) {
    PortraitScreen::viewWillAppear(animated);
    lookUpText(titleLabel, "docInstructionsTitle");
    lookUpText(tip1, "docInstructions1");
    lookUpText(tip2, "docInstructions2");
    lookUpText(tip3, "docInstructions3");
    if (auto button = proceedButton.lock()) {
        const auto normal = uikit::UIControlState::normal;
        button->setTitle(
            GlobalMethods::shared().getLocalizedString("docInstructionsProceed", button->title(normal).value_or("")),
            normal);
    }
    LMMixpanelManager::track("Doc Instructions Launched", {});
}

void LMDocInstructionsViewController::captureDocTapped(const Sender&) {
    // A second tap while the capture screen is up (or on its way) makes no second one.
    if (presentedViewController()) return;
    auto self = std::static_pointer_cast<LMDocInstructionsViewController>(shared_from_this());
    auto capture = DocScreens::instantiate<LMDocsViewController>("LMDocsViewController");
    if (!capture) {
        // Without its capture screen the flow cannot go on; the host hears so rather than
        // waiting on a screen with no way out.
        FlowCompletion::in(completionHandler)
            .tell(GlobalMethods::shared().getNSError("", KavoriParams::Error::unknownError), std::nullopt, self);
        return;
    }
    capture->completionHandler = completionHandler;
    capture->lmDocConfig = lmDocConfig;
    capture->instructionsVC = self;
    present(capture, true);
}

}  // namespace kavori
