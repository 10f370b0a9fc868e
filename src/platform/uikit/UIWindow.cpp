/*
 * Hosts a root screen's view and reports its appearance. setRootViewController and
 * makeKeyAndVisible may come in either order, as whichever completes the pair calls appearAsRoot.
 * Layout requests are gathered into one task on the main run loop.
 */
#include "uikit/UIWindow.h"

#include "foundation/RunLoop.h"
#include "uikit/UIScreen.h"
#include "uikit/UIViewController.h"

namespace uikit {

UIWindow::UIWindow() : UIWindow(UIScreen::main().bounds()) {}

UIWindow::UIWindow(graphics::CGRect frame) : UIView(frame) {}

std::shared_ptr<UIWindow> UIWindow::make() { return std::make_shared<UIWindow>(); }

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    assertMainThread("UIWindow::setRootViewController");
    // Checked first because view() would load a view only to remove it.
    if (rootViewController_ && rootViewController_->isViewLoaded()) rootViewController_->view()->removeFromSuperview();
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    const auto& view = rootViewController_->view();
    view->setFrame(bounds());
    insertSubview(view, 0);
    if (visible_) rootViewController_->appearAsRoot();
}

void UIWindow::makeKeyAndVisible() {
    assertMainThread("UIWindow::makeKeyAndVisible");
    if (visible_) return;
    visible_ = true;
    if (rootViewController_) rootViewController_->appearAsRoot();
}

std::shared_ptr<UIViewController> UIWindow::topViewController() const {
    auto top = rootViewController_;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

void UIWindow::scheduleLayoutPass() {
    if (layoutPassPending_) return;
    layoutPassPending_ = true;
    // The queued task holds no ownership, so it does nothing if the window is gone by then.
    std::weak_ptr<UIWindow> weak = std::static_pointer_cast<UIWindow>(shared_from_this());
    foundation::RunLoop::main().post([weak] {
        auto window = weak.lock();
        if (!window) return;
        // Cleared before layout, so a request made during it posts another pass.
        window->layoutPassPending_ = false;
        window->layoutIfNeeded();
    });
}

}  // namespace uikit
