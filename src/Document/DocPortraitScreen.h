#pragma once

#include "Core/KavoriSDK.h"
#include "uikit/UIViewController.h"

namespace kavori {

// The fixed properties of every document screen: status bar hidden, portrait only
// (also for presentation), no autorotation. Main thread only.
class DocPortraitScreen : public uikit::UIViewController {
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
