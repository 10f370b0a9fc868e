#pragma once

#include <memory>
#include <string>

#include "Core/KavoriSDK.h"
#include "Core/LMFaceConfig.h"
#include "UI/PortraitScreen.h"

namespace uikit {
class UILabel;
}

namespace kavori {

class LMInstructionsProceedButton;

// The optional first screen of the face flow: a title, five tips and a proceed button
// that presents the face capture screen on top of this one, handing it the flow's
// configuration, completion and camera choice. Three texts speak of a selfie with the
// front camera and of a face capture with the back one; the host's localisation table
// may replace every text. The screen reports nothing to the host itself.
//
// Made only from the storyboard "Preview" (scene "LMFaceInstructionsViewController");
// LMFaceViewController::start presents it. Main thread only.
class LMFaceInstructionsViewController : public PortraitScreen {
public:
    LMFaceInstructionsViewController();

    std::string className() const override { return "LMFaceInstructionsViewController"; }

    std::shared_ptr<LMFaceConfig> lmFaceConfig = std::make_shared<LMFaceConfig>();
    std::weak_ptr<uikit::UILabel> titleLabel;
    std::weak_ptr<uikit::UILabel> topTip1;
    std::weak_ptr<uikit::UILabel> topTip2;
    std::weak_ptr<uikit::UILabel> brightLightTip;
    std::weak_ptr<uikit::UILabel> noGlassesTip;
    std::weak_ptr<uikit::UILabel> noHatTip;
    std::weak_ptr<LMInstructionsProceedButton> proceedButton;
    HostCompletionHandler completionHandler = [](auto, auto, auto) {};

    void viewWillAppear(bool animated) override;
    // The proceed action (selector "takeSelfieTapped:").
    void takeSelfieTapped();
};

}  // namespace kavori
