#pragma once

#include <memory>
#include <string>

#include "Core/KavoriSDK.h"
#include "Core/LMDocConfig.h"
#include "UI/LMInstructionsProceedButton.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "UI/PortraitScreen.h"

namespace kavori {

// The optional first screen of the document flow: a title, three tips and a proceed
// button, in the storyboard's words unless the host's localisation table has its own.
// Proceed presents the capture screen on top of this one with the flow's configuration
// and completion; when the capture screen cannot be made the host hears error 2 with
// this screen, its only report. Made only from the storyboard scene
// "LMDocInstructionsViewController"; main thread only.
class LMDocInstructionsViewController : public PortraitScreen {
public:
    LMDocInstructionsViewController();

    std::string className() const override { return "LMDocInstructionsViewController"; }

    std::weak_ptr<uikit::UILabel> titleLabel;
    std::weak_ptr<uikit::UILabel> tip1;
    std::weak_ptr<uikit::UILabel> tip2;
    std::weak_ptr<uikit::UILabel> tip3;
    std::weak_ptr<LMInstructionsProceedButton> proceedButton;
    std::shared_ptr<LMDocConfig> lmDocConfig = std::make_shared<LMDocConfig>();
    std::weak_ptr<uikit::UIButton> captureButton;
    HostCompletionHandler completionHandler;

    void viewWillAppear(bool animated) override;

    // The proceed action (selector "captureDocTapped:").
    void captureDocTapped(const Sender& sender);
};

}  // namespace kavori
