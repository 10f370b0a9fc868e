/*
 * Checks modal presentation and dismissal by comparing an ordered journal of lifecycle callbacks.
 * Every Screen writes to one file-level journal, so the interleaving of several screens is checked
 * with a single vector comparison. The fixture puts a host screen in a visible window, and tests
 * clear the journal between phases so that a comparison covers just the step before it. Animated
 * transitions end when a test advances the main run loop; unanimated ones have run their callbacks
 * by the time the call returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "uikit/UIView.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

using namespace uikit;
using foundation::RunLoop;
using foundation::seconds;

namespace {

// Entries have the form name.callback and outlive the screen that wrote them, so a destroyed
// screen's callbacks can still be compared.
std::vector<std::string> journal;

struct Screen : UIViewController {
    explicit Screen(std::string n) : name(std::move(n)) {}
    std::string className() const override { return "Screen"; }
    void log(const char* what) { journal.push_back(name + "." + what); }
    void viewDidLoad() override { log("didLoad"); }
    void viewWillAppear(bool) override { log("willAppear"); }
    void viewDidAppear(bool) override { log("didAppear"); }
    void viewWillDisappear(bool) override { log("willDisappear"); }
    void viewDidDisappear(bool) override { log("didDisappear"); }
    void viewWillLayoutSubviews() override { log("willLayout"); }
    void viewDidLayoutSubviews() override { log("didLayout"); }
    std::string name;
};

struct PresentationTest : ::testing::Test {
    // The first clear drops entries of an earlier test; the second drops the host's own load and
    // appearance, so tests start from an empty journal.
    void SetUp() override {
        journal.clear();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        journal.clear();
    }
    std::shared_ptr<UIWindow> window = UIWindow::make();
    std::shared_ptr<Screen> host = std::make_shared<Screen>("host");
};

using Journal = std::vector<std::string>;

TEST_F(PresentationTest, PresentAndDismissFollowThePlatformsOrderOverTheTransition) {
    auto a = std::make_shared<Screen>("a");
    bool presented = false;
    host->present(a, true, [&] { presented = true; });
    // Loading, the "will" callbacks and layout happen before present returns. The "did" callbacks
    // and the completion wait for the transition's end.
    EXPECT_EQ(journal, (Journal{"a.didLoad", "host.willDisappear", "a.willAppear", "a.willLayout", "a.didLayout"}));
    EXPECT_EQ(host->presentedViewController(), a);
    EXPECT_EQ(a->presentingViewController(), host);
    journal.clear();

    // Stops 0.01 short of the end, then steps 0.02 to land 0.01 past it, which pins the completion
    // to the duration.
    RunLoop::main().advance(seconds(UIViewController::kTransitionDuration - 0.01));
    EXPECT_FALSE(presented);
    RunLoop::main().advance(seconds(0.02));
    EXPECT_TRUE(presented);
    EXPECT_EQ(journal, (Journal{"host.didDisappear", "a.didAppear"}));
    EXPECT_EQ(window->topViewController(), a);
    EXPECT_EQ(a->view()->window(), window);
    EXPECT_EQ(host->view()->window(), nullptr);  // a full-screen presentation covers it
    journal.clear();

    a->dismiss(true);
    // The host is laid out again but not loaded again, so didLoad is absent.
    EXPECT_EQ(journal, (Journal{"a.willDisappear", "host.willAppear", "host.willLayout", "host.didLayout"}));
    journal.clear();
    RunLoop::main().advance(seconds(UIViewController::kTransitionDuration));
    EXPECT_EQ(journal, (Journal{"a.didDisappear", "host.didAppear"}));
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(a->presentingViewController(), nullptr);
    EXPECT_EQ(a->view()->window(), nullptr);
    EXPECT_EQ(host->view()->window(), window);
}

TEST_F(PresentationTest, DismissingFromALowerScreenRemovesEverythingAboveIt) {
    auto a = std::make_shared<Screen>("a");
    auto b = std::make_shared<Screen>("b");
    host->present(a, false);
    a->present(b, false);
    journal.clear();
    // With the local pointer gone, only the presentation can keep b alive, so expiry later proves
    // that dismissal released it.
    std::weak_ptr<Screen> weakB = b;
    b.reset();

    // The screen two levels below b dismisses: a and b go together.
    bool done = false;
    host->dismiss(false, [&] { done = true; });
    EXPECT_TRUE(done);
    // No entry names a: b already covered it, so it neither appears nor disappears when the stack
    // collapses.
    EXPECT_EQ(journal, (Journal{"b.willDisappear", "host.willAppear", "host.willLayout", "host.didLayout",
                                "b.didDisappear", "host.didAppear"}));
    EXPECT_TRUE(weakB.expired());
    EXPECT_EQ(a->presentingViewController(), nullptr);
    EXPECT_EQ(window->topViewController(), host);
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(PresentationTest, TransitionsAskedForDuringAnotherWaitAndDoublePresentsAreRefused) {
    auto a = std::make_shared<Screen>("a");
    auto b = std::make_shared<Screen>("b");
    auto c = std::make_shared<Screen>("c");
    host->present(a, true);
    a->present(b, true);  // waits for a's transition
    EXPECT_EQ(a->presentedViewController(), nullptr);
    // This advance ends a's transition and lets the waiting one start; the next gives b's its own
    // full duration.
    RunLoop::main().advance(seconds(UIViewController::kTransitionDuration));
    EXPECT_EQ(a->presentedViewController(), b);
    RunLoop::main().advance(seconds(UIViewController::kTransitionDuration));
    EXPECT_EQ(window->topViewController(), b);

    bool called = false;
    // A refused present drops its completion too. It is unanimated, so an accepted one would have
    // called it before returning.
    a->present(c, false, [&] { called = true; });  // a already presents b
    EXPECT_FALSE(called);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(c->presentingViewController(), nullptr);
    EXPECT_FALSE(UIViewController::isTransitionRunning());
}

TEST_F(PresentationTest, AResetRunLoopDoesNotLeaveATransitionWaitingForever) {
    auto a = std::make_shared<Screen>("a");
    host->present(a, true);
    // The running state is asked of the class, not of one controller, so a transition that never
    // ended could hold up unrelated screens such as other below.
    EXPECT_TRUE(UIViewController::isTransitionRunning());
    RunLoop::main().reset();  // drops the transition's end, as between tests
    auto b = std::make_shared<Screen>("b");
    auto other = std::make_shared<Screen>("other");
    other->present(b, false);
    EXPECT_EQ(other->presentedViewController(), b);
}

TEST_F(PresentationTest, ViewLoadsOnceOnFirstUse) {
    auto a = std::make_shared<Screen>("a");
    EXPECT_FALSE(a->isViewLoaded());
    a->view();
    // The second call must return the view already made; a second load would add another didLoad.
    a->view();
    EXPECT_EQ(journal, (Journal{"a.didLoad"}));
    EXPECT_EQ(a->view()->owningViewController(), a);
}

}  // namespace
