// The sample host's scripted user: taps only what a touch reaches, bounded waits that
// say what they waited for, numbered pictures of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "ScriptedUser.h"
#include "foundation/RunLoop.h"
#include "support/TempDir.h"
#include "uikit/UIButton.h"
#include "uikit/UIWindow.h"

namespace {

using sample_host::Control;
using sample_host::ScriptedUser;

// A screen with one button, held in an outlet, titled "Go" and sending "goTapped:".
class TapScreen : public uikit::UIViewController {
public:
    // The names registered here are the ones the tests look the button up by. The action counts
    // its calls, so a control tapped twice shows as 2 rather than passing as tapped.
    TapScreen() {
        registerOutlet("goButton", goButton);
        registerAction("goTapped:", [this](const Sender&) { ++taps; });
    }
    std::string className() const override { return "TapScreen"; }
    void viewDidLoad() override {
        button = uikit::UIButton::make(uikit::UIButtonType::custom, {100, 300, 120, 44});
        button->setTitle("Go", uikit::UIControlState::normal);
        // shared_from_this() needs the screen to be owned by a shared_ptr already, so the tests
        // create it with make_shared.
        button->addTarget(shared_from_this(), "goTapped:", uikit::UIControlEvent::touchUpInside);
        view()->addSubview(button);
        connectOutlet("goButton", button);
    }
    // Weak, so the outlet does not keep the button alive; the strong pointer below does, and gives
    // the tests the object to compare with.
    std::weak_ptr<uikit::UIButton> goButton;
    std::shared_ptr<uikit::UIButton> button;
    int taps = 0;
};

// Gives each test its own window, picture folder, log and user, with a TapScreen already showing.
// The main run loop is shared by all tests, so they compare times with a `before` value instead of
// expecting absolute ones.
class ScriptedUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        // Asks for the view so that viewDidLoad has run and `button` is set before a test
        // dereferences it.
        screen->view();
    }

    ScriptedUser userWithDeadline(std::chrono::steady_clock::time_point deadline) {
        return ScriptedUser(window, folder.path(), deadline, out);
    }

    kavori::testing::TempDir folder;
    std::ostringstream out;
    std::shared_ptr<uikit::UIWindow> window = uikit::UIWindow::make();
    std::shared_ptr<TapScreen> screen = std::make_shared<TapScreen>();
    // Built from `window`, `folder` and `out`, so it must stay declared after them: members are
    // initialised in declaration order.
    ScriptedUser user{window, folder.path(), std::chrono::steady_clock::now() + std::chrono::minutes(1), out};
};

TEST_F(ScriptedUserTest, AControlIsFoundByOutletTitleOrActionAndTappedOnce) {
    // All three ways of naming the control must lead to the same button object. The count and the
    // log are reset on each pass, so an earlier tap cannot satisfy a later check.
    for (const Control& control : {Control::outlet("goButton"), Control::title("Go"), Control::action("goTapped:")}) {
        SCOPED_TRACE(control.name);
        screen->taps = 0;
        out.str("");
        EXPECT_EQ(ScriptedUser::find(*screen, control), screen->button);
        EXPECT_TRUE(user.tap(*screen, control));
        EXPECT_EQ(screen->taps, 1);
        EXPECT_NE(out.str().find("tap: \"Go\""), std::string::npos) << out.str();
    }
    // A control that matches nothing gives an empty pointer.
    EXPECT_FALSE(ScriptedUser::find(*screen, Control::title("Stop")));
    EXPECT_FALSE(ScriptedUser::find(*screen, Control::outlet("noSuchOutlet")));
}

TEST_F(ScriptedUserTest, AControlTheUserCannotReachIsNeverTappedAndTheWaitSaysWhy) {
    struct Row {
        const char* name;
        std::function<void(TapScreen&)> hide;
    };
    // Each row leaves the button in place but out of reach. The covering view is added last and so
    // lies on top; its 375 by 812 area contains the button's frame from (100, 300) to (220, 344).
    const Row rows[] = {
        {"hidden", [](TapScreen& s) { s.button->setHidden(true); }},
        {"disabled", [](TapScreen& s) { s.button->setEnabled(false); }},
        {"covered", [](TapScreen& s) { s.view()->addSubview(uikit::UIView::make({0, 0, 375, 812})); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new screen for each row, since the change made by `hide` would otherwise carry over.
        // The user is new as well, because a failure sticks to the user that had it.
        auto fresh = std::make_shared<TapScreen>();
        window->setRootViewController(fresh);
        fresh->view();
        row.hide(*fresh);
        ScriptedUser blocked(window, folder.path(), std::chrono::steady_clock::now() + std::chrono::minutes(1), out);
        auto& loop = foundation::RunLoop::main();
        const auto before = loop.now();
        EXPECT_FALSE(blocked.tap(*fresh, Control::outlet("goButton"), 2));
        EXPECT_EQ(fresh->taps, 0);
        // Shows that the tap kept trying for its full 2 s and did not give up at the first look.
        EXPECT_GE(loop.now() - before, foundation::seconds(2));
        EXPECT_EQ(blocked.failure(),
                  "gave up after 2 s waiting for the control in outlet goButton on TapScreen to take a tap");
        // Once failed, every later wait gives up at once.
        const auto failedAt = loop.now();
        // The condition is already true, yet the answer is false: an earlier failure outranks it.
        // The unchanged clock below shows that neither the 10 s nor the 1 s was spent.
        EXPECT_FALSE(blocked.waitUntil("anything", [] { return true; }, 10));
        EXPECT_FALSE(blocked.look(1));
        EXPECT_EQ(loop.now(), failedAt);
    }
}

TEST_F(ScriptedUserTest, ATapWaitsForTheControlToBecomeReachable) {
    screen->button->setEnabled(false);
    auto& loop = foundation::RunLoop::main();
    const auto before = loop.now();
    // The button becomes usable through a timer on the main loop, so this passes only if the tap's
    // wait keeps that loop running. The bounds of 1.5 and 1.6 s show that the tap follows soon
    // after and does not use up its 5 s.
    auto enable = loop.scheduleTimer(foundation::seconds(1.5), false, [&](foundation::Timer&) {
        screen->button->setEnabled(true);
    });
    EXPECT_TRUE(user.tap(*screen, Control::outlet("goButton"), 5));
    EXPECT_EQ(screen->taps, 1);
    EXPECT_GE(loop.now() - before, foundation::seconds(1.5));
    EXPECT_LT(loop.now() - before, foundation::seconds(1.6));
}

TEST_F(ScriptedUserTest, AWatchThatRunsOutIsNoFailureButTheRunsDeadlineEndsAnyWait) {
    auto& loop = foundation::RunLoop::main();
    const auto before = loop.now();
    EXPECT_FALSE(user.watchFor("a toast", [] { return false; }, 1));
    EXPECT_GE(loop.now() - before, foundation::seconds(1));
    EXPECT_FALSE(user.failed());
    // A failed user would answer false even to a true condition, so this also proves that the
    // watch left no failure behind.
    EXPECT_TRUE(user.waitUntil("nothing", [] { return true; }, 1));

    // The deadline is already a second in the past, so the run's limit ends the 60 s watch and,
    // unlike a watch that merely runs out, records a failure.
    auto late = userWithDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
    EXPECT_FALSE(late.watchFor("a toast", [] { return false; }, 60));
    EXPECT_EQ(late.failure(), "the run's time limit was reached while waiting for a toast");
    EXPECT_FALSE(late.waitUntil("the flow's completion", [] { return true; }, 60));
}

TEST_F(ScriptedUserTest, OnceTheFlowHasEndedEveryWaitEndsWithoutAFailure) {
    bool ended = false;
    // The predicate reads a local by reference, so it must not be called after this test; it is
    // lifted with nullptr further down.
    user.endWaitsWhen([&] { return ended; });
    auto& loop = foundation::RunLoop::main();
    auto end = loop.scheduleTimer(foundation::seconds(0.5), false, [&](foundation::Timer&) { ended = true; });
    const auto before = loop.now();
    // This condition cannot come true, so the wait can end early only through the predicate, which
    // turns true after 0.5 s.
    EXPECT_FALSE(user.waitUntil("the capture screen", [] { return false; }, 10));
    EXPECT_LT(loop.now() - before, foundation::seconds(0.6)) << "not the wait's own 10 s";
    EXPECT_FALSE(user.failed()) << user.failure();
    // From then on nothing more is waited for, and what is there already still counts.
    const auto endedAt = loop.now();
    // The button is reachable here, but a tap after the end is refused and the count stays 0.
    EXPECT_FALSE(user.tap(*screen, Control::outlet("goButton")));
    EXPECT_FALSE(user.look(3));
    // Here a true condition still gives true, unlike after a failure, where the same call gives
    // false.
    EXPECT_TRUE(user.waitUntil("the completion", [] { return true; }, 10));
    EXPECT_EQ(loop.now(), endedAt);
    EXPECT_EQ(screen->taps, 0);

    // Lifted: the host waits after the end as before.
    user.endWaitsWhen(nullptr);
    EXPECT_TRUE(user.look(0.5));
    EXPECT_GE(loop.now() - endedAt, foundation::seconds(0.5));
    EXPECT_TRUE(user.tap(*screen, Control::outlet("goButton")));
}

TEST_F(ScriptedUserTest, ANameTooLongForAFileIsShortenedAndTheNumberKeepsThePicturesApart) {
    // A host's guidance text far longer than a file name may be.
    const std::string guidance = "face-capture-" + std::string(400, 'w') + "-done";
    user.snapshot(guidance);
    user.snapshot(guidance);
    ASSERT_FALSE(user.failed()) << user.failure();
    std::vector<std::string> names;
    // Directory order is unspecified, hence the sort; the two-digit prefix makes name order the
    // order of the pictures.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // An ASSERT, because names[0] and names[1] are read below.
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        // The 3 covers a prefix such as "01-" and the 4 covers ".png", so the limit applies to the
        // name part alone.
        EXPECT_LE(name.size(), 3 + ScriptedUser::kMaxNameLength + 4) << name;
        EXPECT_EQ(name.rfind(".png"), name.size() - 4) << name;
    }
    // 16 characters are the 3 of the number and the 13 of "face-capture-", so shortening must keep
    // the start of the name.
    EXPECT_EQ(names[0].substr(0, 16), "01-face-capture-");
    EXPECT_EQ(names[1].substr(0, 16), "02-face-capture-");
}

TEST_F(ScriptedUserTest, PicturesOfTheWindowAreNumberedInTheOutputFolder) {
    user.snapshot("first screen");
    user.snapshot("second");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "01-first screen.png"));
    // The size check guards against a file that exists but holds next to nothing.
    EXPECT_GT(std::filesystem::file_size(folder.path() / "02-second.png"), 1000u);
    EXPECT_EQ(user.snapshotCount(), 2);
}

}  // namespace
