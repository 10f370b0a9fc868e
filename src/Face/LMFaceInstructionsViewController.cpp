/*
 * Fills in the tips before the screen appears and, on the proceed tap, hands the flow over to the
 * capture screen. The constructor binds outlets and the action by name; outlets are weak, so each
 * use locks them and skips a view that is gone. The configuration and the completion travel to the
 * next screen, and if that screen cannot be made, the host hears of it through the same
 * completion.
 */
#include "Face/LMFaceInstructionsViewController.h"

#include <cstdio>

#include "Core/FlowCompletion.h"
#include "Core/GlobalMethods.h"
#include "Face/FaceScene.h"
#include "Face/LMFaceViewController.h"
#include "Face/LMFrCameraFace.h"
#include "Network/LMMixpanelManager.h"
#include "UI/LMInstructionsProceedButton.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UILabel.h"

namespace kavori {

// The strings must match the outlet and selector names in the storyboard. The action holds a plain
// this, so it may run only while the screen lives.
LMFaceInstructionsViewController::LMFaceInstructionsViewController() {
    registerOutlet("titleLabel", titleLabel);
    registerOutlet("topTip1", topTip1);
    registerOutlet("topTip2", topTip2);
    registerOutlet("brightLightTip", brightLightTip);
    registerOutlet("noGlassesTip", noGlassesTip);
    registerOutlet("noHatTip", noHatTip);
    registerOutlet("proceedButton", proceedButton);
    registerAction("takeSelfieTapped:", [this](const Sender&) { takeSelfieTapped(); });
}

void LMFaceInstructionsViewController::viewWillAppear(bool animated) {
    PortraitScreen::viewWillAppear(animated);
    const auto& texts = GlobalMethods::shared();
    // Each text reads the camera choice anew, as the host may change the configuration.
    const auto back = [this] { return lmFaceConfig->shouldUseBackCamera; };
    const auto setText = [&](const std::weak_ptr<uikit::UILabel>& outlet, const char* key, const std::string& backText,
                             const std::string& frontText) {
        if (auto label = outlet.lock()) label->setText(texts.getLocalizedString(key, back() ? backText : frontText));
    };
    // The three tips without built-in words keep what they show.
    const auto keepText = [&](const std::weak_ptr<uikit::UILabel>& outlet, const char* key) {
        // The fallback is the label's text at this moment, so on a later appearance it may be a
        // text that was set here before.
        if (auto label = outlet.lock()) label->setText(texts.getLocalizedString(key, label->text().value_or("")));
    };
    setText(titleLabel, "faceInstructionsTitle", "Face Capture Tips", "Selfie Tips");
    setText(topTip1, "faceInstructionsTop1", "Good lighting on face", "Good lighting on your face");
    setText(topTip2, "faceInstructionsTop2", "Hold phone upright", "Hold phone in front of you");
    keepText(brightLightTip, "faceInstructionsBrightLight");
    keepText(noGlassesTip, "faceInstructionsNoGlasses");
    keepText(noHatTip, "faceInstructionsNoHat");
    if (auto button = proceedButton.lock()) {
        button->setTitle(texts.getLocalizedString("faceInstructionsProceed",
                                                  back() ? "Proceed to Face Capture" : "Proceed to Take Selfie"),
                         uikit::UIControlState::normal);
    }
    // Sent on each call, so a second appearance of the same screen is counted again.
    LMMixpanelManager::track("Face Instructions Launched", {});
}

void LMFaceInstructionsViewController::takeSelfieTapped() {
    // The scene is made before any state changes, so a failed load leaves useFrontCamera as it
    // was.
    auto screen = instantiateFrameworkScene<LMFaceViewController>("LMFaceViewController");
    if (!screen.hasValue()) {
        // A framework bundle without its storyboard: the flow cannot go on, and the
        // host must hear of it rather than wait for a screen that never comes.
        std::fprintf(stderr, "KavoriSDK: %s\n", screen.error().localizedDescription().c_str());
        FlowCompletion::in(completionHandler)
            .tell(GlobalMethods::shared().getNSError(screen.error().localizedDescription(),
                                                     KavoriParams::Error::unknownError),
                  std::nullopt, std::static_pointer_cast<uikit::UIViewController>(shared_from_this()));
        return;
    }
    auto face = screen.value();
    // Copied, not moved, so this screen still has its handler if the button is tapped again.
    face->completionHandler = completionHandler;
    // Both screens share one configuration object, so a change made through either pointer is seen
    // by both.
    face->lmFaceConfig = lmFaceConfig;
    // The capture screen tests this when it closes, to know that the tips screen below it has to
    // go too.
    face->instructionsVC = std::static_pointer_cast<LMFaceInstructionsViewController>(shared_from_this());
    const bool front = !lmFaceConfig->shouldUseBackCamera;
    // Both flags are set before present(), because the capture screen picks its wording by
    // isFrontCamera in viewWillAppear().
    useFrontCamera = front;
    face->isFrontCamera = front;
    present(face, true);
}

}  // namespace kavori

using kavori::LMFaceInstructionsViewController;
UIKIT_REGISTER_VIEW_CONTROLLER(LMFaceInstructionsViewController);
