/*
 * Runs the presenting and dismissing of view controllers on one main-thread queue, so that only
 * one transition changes the presentation chain and window at a time. present() and dismiss() wrap
 * their work in a closure that sends the "will" callbacks and lays out views, then hands its
 * second half to Transitions::finishAfter, which runs it at once or when a timer fires. That
 * second half removes views, sends the "did" callbacks and calls the completion. Views load lazily
 * through view(), which both paths use before touching a screen's view.
 */
#include "uikit/UIViewController.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "foundation/RunLoop.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

namespace uikit {

using Controller = std::shared_ptr<UIViewController>;

// The serial queue of presentation transitions.
struct Transitions {
    static std::deque<std::function<void()>>& pending() {
        static std::deque<std::function<void()>> q;
        return q;
    }
    // True from the start of a transition until its end callback has returned, so a present() or
    // dismiss() made from an appearance callback or a completion is queued rather than nested.
    static bool& running() {
        static bool r = false;
        return r;
    }
    // The timer that ends the running animated transition.
    static std::weak_ptr<foundation::Timer>& finishTimer() {
        static std::weak_ptr<foundation::Timer> t;
        return t;
    }

    // Runs the transition before returning when none is running. Each transition must reach
    // finishAfter exactly once on every path, or the queue stays blocked.
    static void enqueue(std::function<void()> transition) {
        // A run loop that was reset dropped the running transition's end with its
        // timer; nothing waits for it any more.
        if (running() && waitingForTimer() && finishTimer().expired()) {
            // Transitions still queued are discarded here without running, so their completions
            // are not called.
            waitingForTimer() = false;
            running() = false;
            pending().clear();
        }
        if (running()) {
            pending().push_back(std::move(transition));
            return;
        }
        running() = true;
        transition();
    }

    // Separates a transition waiting for its timer from one whose first half is still executing.
    // In the latter case finishTimer() may hold an expired timer from an earlier transition, which
    // must not count as a lost one.
    static bool& waitingForTimer() {
        static bool w = false;
        return w;
    }

    // Ends the running transition after `animated`'s duration and starts the next one.
    static void finishAfter(bool animated, std::function<void()> end) {
        auto finish = [end = std::move(end)] {
            // Cleared before end(), because a present() made inside end() could otherwise find the
            // timer expired and empty the queue.
            waitingForTimer() = false;
            end();
            // Must precede the enqueue below, which would otherwise push the next transition to
            // the back instead of starting it.
            running() = false;
            if (!pending().empty()) {
                auto next = std::move(pending().front());
                pending().pop_front();
                enqueue(std::move(next));
            }
        };
        if (!animated) {
            finish();
            return;
        }
        waitingForTimer() = true;
        finishTimer() = foundation::RunLoop::main().scheduleTimer(
            foundation::seconds(UIViewController::kTransitionDuration), false,
            [finish](foundation::Timer&) { finish(); });
    }
};

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

bool UIViewController::isTransitionRunning() { return Transitions::running(); }

const std::shared_ptr<UIView>& UIViewController::view() {
    assertMainThread("UIViewController::view");
    // loadingView_ stops recursion: a call to view() from inside loadView() returns view_ as it
    // stands, possibly null. viewLoaded_ is set before viewDidLoad(), so that callback can use
    // view() freely.
    if (!viewLoaded_ && !loadingView_) {
        loadingView_ = true;
        if (!view_) loadView();
        if (!view_) view_ = UIView::make(UIScreen::main().bounds());
        view_->viewController_ = std::static_pointer_cast<UIViewController>(shared_from_this());
        viewLoaded_ = true;
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view_) view_->viewController_.reset();
    view_ = std::move(view);
    // Before loading, the back link is left to view(), which sets it once the view is loaded.
    if (view_ && viewLoaded_) view_->viewController_ = std::static_pointer_cast<UIViewController>(shared_from_this());
}

void UIViewController::loadView() { view_ = UIView::make(UIScreen::main().bounds()); }

void UIViewController::sendWillAppear(bool animated) {
    appearance_ = Appearance::appearing;
    viewWillAppear(animated);
}
void UIViewController::sendDidAppear(bool animated) {
    appearance_ = Appearance::appeared;
    viewDidAppear(animated);
}
void UIViewController::sendWillDisappear(bool animated) {
    appearance_ = Appearance::disappearing;
    viewWillDisappear(animated);
}
void UIViewController::sendDidDisappear(bool animated) {
    appearance_ = Appearance::disappeared;
    viewDidDisappear(animated);
}

void UIViewController::appearAsRoot() {
    // Holds a reference so the controller survives callbacks that drop its other owners.
    auto keep = std::static_pointer_cast<UIViewController>(shared_from_this());
    view();
    sendWillAppear(false);
    view_->setNeedsLayout();
    view_->layoutIfNeeded();
    sendDidAppear(false);
}

void UIViewController::present(const Controller& controller, bool animated, std::function<void()> completion) {
    assertMainThread("UIViewController::present");
    if (!controller) return;
    auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    Transitions::enqueue([self, controller, animated, completion = std::move(completion)]() mutable {
        // Checked when the transition runs, not when present() is called, since transitions queued
        // earlier may have changed these links.
        if (self->presented_ || controller->presentingViewController() || controller == self) {
            std::fprintf(stderr, "uikit: attempt to present %s on %s, which is already presenting or presented\n",
                         controller->className().c_str(), self->className().c_str());
            // A refused presentation still ends its transition so the queue moves on; its
            // completion is not called.
            Transitions::finishAfter(false, [] {});
            return;
        }
        self->presented_ = controller;
        controller->presenting_ = self;

        const auto& view = controller->view();
        // A presenter outside any window gives no window: the new view then takes the screen's
        // bounds and is not added anywhere.
        auto window = self->isViewLoaded() ? self->view_->window() : nullptr;
        view->setFrame(window ? window->bounds() : UIScreen::main().bounds());
        if (window) window->addSubview(view);
        const bool covers = controller->modalPresentationStyle == UIModalPresentationStyle::fullScreen;
        // Only a full-screen presentation sends the presenter disappearance callbacks; under other
        // styles it stays in the window and hears nothing.
        if (covers) self->sendWillDisappear(animated);
        controller->sendWillAppear(animated);
        view->setNeedsLayout();
        view->layoutIfNeeded();

        Transitions::finishAfter(animated, [self, controller, covers, animated, completion] {
            if (covers) {
                // Covered screens leave the window, as on the platform.
                if (self->isViewLoaded() && self->view_->window()) self->view_->removeFromSuperview();
                self->sendDidDisappear(animated);
            }
            controller->sendDidAppear(animated);
            if (completion) completion();
        });
    });
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
    assertMainThread("UIViewController::dismiss");
    auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    Transitions::enqueue([self, animated, completion = std::move(completion)]() mutable {
        // The screen that stays: this one when it presents something, else its presenter.
        Controller revealed = self->presented_ ? self : self->presentingViewController();
        // With nothing to dismiss, the completion still runs, unlike in a refused present().
        if (!revealed || !revealed->presented_) {
            Transitions::finishAfter(false, [completion] {
                if (completion) completion();
            });
            return;
        }
        std::vector<Controller> removed;
        // Collects the whole chain above the revealed screen. If A presents B and B presents C,
        // dismissing on A removes B and C with C as top, while dismissing on B or on C removes
        // only C. The list is never empty here, so back() is valid.
        for (auto c = revealed->presented_; c; c = c->presented_) removed.push_back(c);
        const Controller top = removed.back();
        const bool uncovers = std::any_of(removed.begin(), removed.end(), [](const Controller& c) {
            return c->modalPresentationStyle == UIModalPresentationStyle::fullScreen;
        });

        auto window = top->isViewLoaded() ? top->view_->window() : nullptr;
        // Only the topmost screen gets disappearance callbacks; those between it and the revealed
        // one are removed without any.
        top->sendWillDisappear(animated);
        if (uncovers) {
            const auto& view = revealed->view();
            if (window && !view->window()) {
                view->setFrame(window->bounds());
                // Back beneath the screens being removed.
                std::size_t index = 0;
                const auto& subs = window->subviews();
                for (std::size_t i = 0; i < subs.size(); ++i) {
                    // Inserting at the index of the lowest removed view puts the revealed one just
                    // below it: with X, B, C in the window and B, C leaving, index 1 gives X, A,
                    // B, C. If that view is not found, index 0 puts it at the bottom.
                    if (subs[i] == removed.front()->view_) {
                        index = i;
                        break;
                    }
                }
                window->insertSubview(view, index);
            }
            revealed->sendWillAppear(animated);
            view->setNeedsLayout();
            view->layoutIfNeeded();
        }

        Transitions::finishAfter(animated, [revealed, removed, top, uncovers, animated, completion] {
            for (const auto& c : removed) {
                if (c->isViewLoaded()) c->view_->removeFromSuperview();
            }
            top->sendDidDisappear(animated);
            revealed->presented_.reset();
            // Unlinks every removed controller so it can be presented again; the captured list
            // keeps them alive while the chain is taken apart.
            for (const auto& c : removed) {
                c->presenting_.reset();
                c->presented_.reset();
            }
            if (uncovers) revealed->sendDidAppear(animated);
            if (completion) completion();
        });
    });
}

}  // namespace uikit
