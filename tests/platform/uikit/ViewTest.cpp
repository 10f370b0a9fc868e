/*
 * Exercises view ownership, window membership, inherited tint, coordinate conversion, controls,
 * per-class button appearance, recorded feedback and toasts. Most tests build a small tree and
 * read its state straight after a call. Sounds and toasts depend on time, so their tests advance
 * the main run loop and check just before and after the expected moment. The run loop, the
 * feedback engine and the appearance settings are shared rather than made per test, so a test that
 * depends on their starting state must prepare it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/RunLoop.h"
#include "uikit/AudioServices.h"
#include "uikit/FeedbackEngine.h"
#include "uikit/ToastView.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINotificationFeedbackGenerator.h"
#include "uikit/UIWindow.h"

using namespace uikit;
using foundation::RunLoop;
using foundation::seconds;
using graphics::UIColor;

namespace {

// Counts both entering and leaving a window as moves and keeps the latest state in inWindow.
struct WindowWatcher : UIView {
    int moves = 0;
    bool inWindow = false;
    void didMoveToWindow() override {
        ++moves;
        inWindow = window() != nullptr;
    }
};

TEST(ViewTest, HierarchyHoldsSubviewsStronglyAndSuperviewsWeakly) {
    auto root = UIView::make({0, 0, 100, 100});
    std::weak_ptr<UIView> weakChild;
    {
        auto child = UIView::make({10, 10, 20, 20});
        root->addSubview(child);
        weakChild = child;
    }
    ASSERT_FALSE(weakChild.expired());
    EXPECT_EQ(weakChild.lock()->superview(), root);

    auto a = UIView::make(), b = UIView::make();
    root->addSubview(a);
    root->addSubview(b);
    root->bringSubviewToFront(a);
    // Subviews are ordered from back to front, so the last one is drawn on top.
    EXPECT_EQ(root->subviews().back(), a);
    root->sendSubviewToBack(a);
    EXPECT_EQ(root->subviews().front(), a);

    // The temporary pointer from lock() keeps the child alive until the statement ends. It then
    // goes, because the superview has already let go of it.
    weakChild.lock()->removeFromSuperview();
    EXPECT_TRUE(weakChild.expired());

    // Moving a view to another superview takes it out of the first.
    auto other = UIView::make();
    other->addSubview(b);
    EXPECT_EQ(root->subviews().size(), 1u);
    EXPECT_EQ(b->superview(), other);
    // A view cannot become its own ancestor's parent.
    b->addSubview(other);
    EXPECT_EQ(other->superview(), nullptr);
}

TEST(ViewTest, WindowMembershipIsReportedToTheWholeSubtree) {
    auto window = UIWindow::make();
    auto parent = UIView::make();
    auto watcher = std::make_shared<WindowWatcher>();
    parent->addSubview(watcher);
    // The parent is in no window yet, so attaching to it is not reported.
    EXPECT_EQ(watcher->moves, 0);
    window->addSubview(parent);
    // The window received the parent, not the watcher; the report travels down to the views below.
    EXPECT_EQ(watcher->moves, 1);
    EXPECT_TRUE(watcher->inWindow);
    EXPECT_EQ(watcher->window(), window);
    parent->removeFromSuperview();
    EXPECT_EQ(watcher->moves, 2);
    EXPECT_FALSE(watcher->inWindow);
}

TEST(ViewTest, TintColourIsInheritedAndConvertRectWalksTheHierarchy) {
    auto root = UIView::make({0, 0, 300, 300});
    auto mid = UIView::make({10, 20, 100, 100});
    auto leaf = UIView::make({5, 5, 10, 10});
    root->addSubview(mid);
    mid->addSubview(leaf);
    root->setTintColor(UIColor::red());
    EXPECT_EQ(leaf->tintColor(), UIColor::red());
    mid->setTintColor(UIColor::green());
    // The nearest ancestor with a tint wins, so mid's green hides root's red from the leaf.
    EXPECT_EQ(leaf->tintColor(), UIColor::green());

    // Adds the origins on the way up: 10 + 5 = 15 across and 20 + 5 = 25 down. Stopping at mid, as
    // below, adds only the leaf's own.
    EXPECT_EQ(leaf->convertRect(leaf->bounds(), root.get()), graphics::CGRect(15, 25, 10, 10));
    EXPECT_EQ(leaf->convertRect(leaf->bounds(), mid.get()), graphics::CGRect(5, 5, 10, 10));
}

#ifndef NDEBUG
// EXPECT_DEATH runs the statement in a child process, so the abort does not end the test run.
// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(ViewThreadDeathTest, ViewsRefuseOtherThreadsInDebugBuilds) {
    EXPECT_DEATH(
        {
            auto view = UIView::make();
            std::thread([&] { view->setFrame({0, 0, 1, 1}); }).join();
        },
        "UIView::setFrame called off the main thread");
}
#endif

struct ActionTarget : UIResponder {
    std::string className() const override { return "ActionTarget"; }
    // Makes the method callable by name; the string must equal the one given to addTarget, colon
    // included.
    ActionTarget() {
        registerAction("tapped:", [this](const Sender& sender) {
            ++taps;
            lastSender = sender;
        });
    }
    int taps = 0;
    Sender lastSender;
};

TEST(ControlTest, TargetActionReachesLiveTargetsOnlyAndTapsRespectState) {
    auto button = UIButton::make();
    auto target = std::make_shared<ActionTarget>();
    button->addTarget(target, "tapped:", UIControlEvent::touchUpInside);
    EXPECT_TRUE(button->simulateTap());
    EXPECT_EQ(target->taps, 1);
    EXPECT_EQ(target->lastSender, button);

    button->setEnabled(false);
    EXPECT_FALSE(button->simulateTap());
    button->setEnabled(true);
    button->setHidden(true);
    EXPECT_FALSE(button->simulateTap());
    button->setHidden(false);
    // Neither refused tap sent anything, so the count is still that of the first tap.
    EXPECT_EQ(target->taps, 1);

    // A target that went away is skipped.
    target.reset();
    // True says that the control took the tap, not that a target handled it: the only target is
    // gone, because the button does not keep it alive.
    EXPECT_TRUE(button->simulateTap());
}

TEST(ButtonTest, StateValuesFallBackToNormal) {
    auto button = UIButton::make(UIButtonType::custom);
    button->setTitle("Go", UIControlState::normal);
    button->setTitle("Wait", UIControlState::disabled);
    button->setTitleColor(UIColor::red(), UIControlState::normal);
    // Nothing was set for highlighted, so the title for normal is returned.
    EXPECT_EQ(button->title(UIControlState::highlighted), "Go");
    button->setEnabled(false);
    EXPECT_EQ(button->currentTitle(), "Wait");
    EXPECT_EQ(button->titleLabel()->text(), "Wait");
    // The disabled state has a title of its own but no colour, so each value falls back
    // separately.
    EXPECT_EQ(button->currentTitleColor(), UIColor::red());
    button->setTitleColor(std::nullopt, UIControlState::normal);
    EXPECT_EQ(button->currentTitleColor(), UIColor::white());  // custom buttons default to white
}

// Two empty subclasses, so that an appearance set for one type can be seen not to reach the other.
struct AppearanceButtonA : UIButton {};
struct AppearanceButtonB : UIButton {};

TEST(ButtonTest, AppearanceAppliesOnEnteringAWindowToItsClassOnly) {
    auto window = UIWindow::make();
    auto a = std::make_shared<AppearanceButtonA>();
    auto b = std::make_shared<AppearanceButtonB>();
    auto own = std::make_shared<AppearanceButtonA>();
    own->setTitleColor(UIColor::blue(), UIControlState::normal);

    // The setting belongs to the class, not to one button, and affects buttons made before it as
    // well once they enter a window.
    UIButton::appearance<AppearanceButtonA>().setTitleColor(UIColor::red(), UIControlState::normal);
    EXPECT_EQ(a->titleColor(UIControlState::normal), std::nullopt);  // not until it enters a window
    window->addSubview(a);
    window->addSubview(b);
    window->addSubview(own);
    EXPECT_EQ(a->titleColor(UIControlState::normal), UIColor::red());
    EXPECT_EQ(b->titleColor(UIControlState::normal), std::nullopt);
    EXPECT_EQ(own->titleColor(UIControlState::normal), UIColor::blue());  // its own value wins

    // A later change reaches a button already shown only when it enters a window again.
    UIButton::appearance<AppearanceButtonA>().setTitleColor(UIColor::green(), UIControlState::normal);
    EXPECT_EQ(a->titleColor(UIControlState::normal), UIColor::red());
    a->removeFromSuperview();
    // The red that came from the appearance does not count as the button's own value, so on
    // re-entry the newer green replaces it. A colour set directly, like own's blue, would have
    // stayed.
    window->addSubview(a);
    EXPECT_EQ(a->titleColor(UIControlState::normal), UIColor::green());
}

TEST(FeedbackTest, HapticsAndSoundsAreRecordedWithSoundCompletionsOnTheClock) {
    auto& engine = FeedbackEngine::shared();
    // The engine is shared, so events left by earlier code would upset the count and indices
    // checked below.
    engine.clear();
    UINotificationFeedbackGenerator().notificationOccurred(UINotificationFeedbackGenerator::FeedbackType::error);
    int completions = 0;
    AudioServicesPlaySystemSoundWithCompletion(kSystemSoundID_Vibrate, [&] { ++completions; });
    RunLoop::main().advance(seconds(kSystemSoundDuration - 0.01));
    EXPECT_EQ(completions, 0);
    // Together the two steps reach 0.01 past the sound's duration; the completion runs in the
    // second one and only once.
    RunLoop::main().advance(seconds(0.02));
    EXPECT_EQ(completions, 1);
    auto events = engine.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, FeedbackEngine::Kind::hapticError);
    EXPECT_EQ(events[1].kind, FeedbackEngine::Kind::systemSound);
    EXPECT_EQ(events[1].soundId, 4095u);
}

TEST(ToastTest, ShowsForItsDurationThenFadesAndGoes) {
    auto view = UIView::make({0, 0, 375, 812});
    auto toast = ToastView::show(view, "Face not detected. Please try again", 2.0);
    // The toast is added last and so lies in front of everything else in the view.
    ASSERT_EQ(view->subviews().back(), toast);
    EXPECT_EQ(toast->message(), "Face not detected. Please try again");
    EXPECT_LT(toast->frame().maxY(), view->bounds().maxY());
    EXPECT_GT(toast->frame().minY(), view->bounds().midY());  // the default position is near the bottom
    // The display time is over but the fade still has to run, so the toast remains in the tree at
    // this moment.
    RunLoop::main().advance(seconds(2.0));
    EXPECT_EQ(toast->superview(), view);
    // The extra 0.01 carries the clock past the fade's end, after which the toast has removed
    // itself without a call from the test.
    RunLoop::main().advance(seconds(ToastView::kFadeDuration + 0.01));
    EXPECT_EQ(toast->superview(), nullptr);
}

}  // namespace
