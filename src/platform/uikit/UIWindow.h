#pragma once

#include <memory>

#include "uikit/UIView.h"

namespace uikit {

class UIViewController;

// The window: the root of the view hierarchy on screen, holding the host
// application's root screen; presented screens' views are added to it on top.
// Layout passes asked for with setNeedsLayout() run at the end of the current
// main-run-loop turn. Main thread only.
//
//   auto window = uikit::UIWindow::make();          // the main screen's bounds
//   window->setRootViewController(hostScreen);
//   window->makeKeyAndVisible();                    // root screen appears
class UIWindow : public UIView {
public:
    UIWindow();
    explicit UIWindow(graphics::CGRect frame);
    static std::shared_ptr<UIWindow> make();

    std::string className() const override { return "UIWindow"; }

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // Installs the root screen's view, filling the window; it appears when the window
    // becomes visible (at once when it already is).
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    void makeKeyAndVisible();

    // The view controller on top of the root's presentation chain.
    std::shared_ptr<UIViewController> topViewController() const;

private:
    friend class UIView;
    void scheduleLayoutPass();

    std::shared_ptr<UIViewController> rootViewController_;
    bool visible_ = false;
    bool layoutPassPending_ = false;
};

}  // namespace uikit
