#pragma once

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
};

}  // namespace kavori
