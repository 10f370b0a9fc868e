#pragma once

#include "Core/KavoriSDK.h"
#include "uikit/UIViewController.h"

namespace kavori {

// The presentation every screen of the framework has: no status bar, portrait only,
// no autorotation. The screens derive from it instead of repeating the four answers.
class PortraitScreen : public uikit::UIViewController {
public:
    bool prefersStatusBarHidden() const override { return true; }
    uikit::UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
        return uikit::UIInterfaceOrientationMask::portrait;
    }
    bool shouldAutorotate() const override { return false; }
    uikit::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return uikit::UIInterfaceOrientation::portrait;
    }

    // The completion a screen holds until the flow hands it the host's: it does nothing.
    static HostCompletionHandler noCompletion() {
        return [](std::optional<foundation::Error>, std::optional<foundation::Dictionary>,
                  std::shared_ptr<uikit::UIViewController>) {};
    }
};

}  // namespace kavori
