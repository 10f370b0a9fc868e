/*
 * Plays the user by running the main run loop frame by frame and testing conditions between
 * frames. waitUntil and watchFor share wait(), and differ only in whether running out of their own
 * time is a failure; tap and waitForHostScreen build on waitUntil. Two things stop the work early:
 * a recorded failure, which stays for the object's lifetime, and the ended_ condition, which
 * leaves no failure behind. A caller that gets false therefore has to ask failed() to tell the two
 * apart.
 */
#include "ScriptedUser.h"

#include <algorithm>
#include <cstdio>

#include "foundation/RunLoop.h"
#include "uikit/UIButton.h"
#include "uikit/ViewRenderer.h"

namespace sample_host {

namespace {

// How long, on the manual clock, the main thread waits each frame for work of other
// threads (still processing, network replies) to come back.
constexpr auto kOtherThreadsPerFrame = std::chrono::milliseconds(2);

// Depth first, a view before its subviews, so the first match in subview order wins when several
// controls fit. A control that does not match still has its own subviews searched.
std::shared_ptr<uikit::UIControl> findInTree(const std::shared_ptr<uikit::UIView>& view,
                                             const std::function<bool(uikit::UIControl&)>& matches) {
    if (auto control = std::dynamic_pointer_cast<uikit::UIControl>(view); control && matches(*control)) return control;
    for (const auto& subview : view->subviews()) {
        if (auto found = findInTree(subview, matches)) return found;
    }
    return nullptr;
}

// At most `limit` bytes of the name, cut where a character begins, without a separator
// left dangling at the end.
std::string shortened(const std::string& name, std::size_t limit) {
    std::string cut = name;
    if (cut.size() > limit) {
        // UTF-8 continuation bytes look like 10xxxxxx, so the cut moves back to a byte that starts
        // a character. With limit 5, "abcdé" has 6 bytes and byte 5 is the second half of the é;
        // the cut moves to 4 and leaves "abcd".
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
        cut.resize(end);
    }
    while (!cut.empty() && (cut.back() == '-' || cut.back() == ' ')) cut.pop_back();
    return cut;
}

std::string describe(const Control& control) {
    switch (control.by) {
    case Control::By::outlet: return "the control in outlet " + control.name;
    case Control::By::title: return "the button titled \"" + control.name + "\"";
    case Control::By::action: return "the control that sends " + control.name;
    }
    return control.name;
}

}  // namespace

ScriptedUser::ScriptedUser(std::shared_ptr<uikit::UIWindow> window, std::filesystem::path outputFolder,
                           std::chrono::steady_clock::time_point deadline, std::ostream& out)
    : window_(std::move(window)), outputFolder_(std::move(outputFolder)), deadline_(deadline), out_(out) {}

// On the manual clock a frame is one advance of 1/30 s and then up to 2 ms for other threads; on
// the real clock the loop runs for up to 33 ms. Either way it can return sooner, once done()
// holds.
bool ScriptedUser::runOneFrame(const std::function<bool()>& done) {
    auto& loop = foundation::RunLoop::main();
    if (loop.usesManualClock()) {
        loop.advance(foundation::seconds(kFrameSeconds));
        return loop.runUntil(done, kOtherThreadsPerFrame);
    }
    return loop.runUntil(done, std::chrono::milliseconds(static_cast<int>(kFrameSeconds * 1000)));
}

bool ScriptedUser::waitUntil(const std::string& what, const std::function<bool()>& done, double seconds,
                             const std::function<void()>& eachFrame) {
    return wait(what, done, seconds, eachFrame, OnTimeout::fail);
}

bool ScriptedUser::watchFor(const std::string& what, const std::function<bool()>& done, double seconds,
                            const std::function<void()>& eachFrame) {
    return wait(what, done, seconds, eachFrame, OnTimeout::giveUp);
}

bool ScriptedUser::wait(const std::string& what, const std::function<bool()>& done, double seconds,
                        const std::function<void()>& eachFrame, OnTimeout onTimeout) {
    // An earlier failure wins even over a condition that already holds, so a driver cannot carry
    // on after one by luck.
    if (failed()) return false;
    auto& loop = foundation::RunLoop::main();
    // Counted on the run loop's clock, unlike the deadline. On the manual clock 10 s are about 300
    // frames, however long these really take.
    const foundation::Duration until = loop.now() + foundation::seconds(seconds);
    while (true) {
        // Tested before the end of the flow and both bounds, so something already there counts
        // even with zero seconds or after the flow has ended.
        if (done()) return true;
        if (hasEnded()) return false;
        // Applies to watchFor too: the run's deadline is a failure whatever onTimeout says.
        if (std::chrono::steady_clock::now() >= deadline_) {
            fail("the run's time limit was reached while waiting for " + what);
            return false;
        }
        if (loop.now() >= until) {
            if (onTimeout == OnTimeout::fail) {
                fail("gave up after " + std::to_string(static_cast<int>(seconds)) + " s waiting for " + what);
            }
            return false;
        }
        // The movement comes before the frame, so the work done in that frame already sees it.
        if (eachFrame) eachFrame();
        if (runOneFrame(done)) return true;
    }
}

bool ScriptedUser::look(double seconds, const std::function<void()>& eachFrame) {
    if (failed()) return false;
    auto& loop = foundation::RunLoop::main();
    const foundation::Duration until = loop.now() + foundation::seconds(seconds);
    // Also serves as the frame's stop condition, so a flow that ends in the middle of a frame cuts
    // the look short.
    const auto over = [&] { return loop.now() >= until || hasEnded(); };
    while (!over()) {
        if (std::chrono::steady_clock::now() >= deadline_) {
            fail("the run's time limit was reached");
            return false;
        }
        if (eachFrame) eachFrame();
        runOneFrame(over);
    }
    return !hasEnded();
}

// The condition is called repeatedly during waits, so it should be cheap and free of side effects,
// and whatever it captures must live until it is replaced or cleared.
void ScriptedUser::endWaitsWhen(std::function<bool()> ended) { ended_ = std::move(ended); }

// The window must have a root view controller. Both tests are needed: nothing presented over the
// root, and no transition still running.
bool ScriptedUser::waitForHostScreen(double seconds) {
    const auto root = window_->rootViewController();
    return waitUntil("the host's screen to be back", [&] {
        return !root->presentedViewController() && !uikit::UIViewController::isTransitionRunning();
    }, seconds);
}

// Gives null when the outlet holds something that is not a control. A title is compared with
// buttons only, and an action counts only if it is registered for touchUpInside.
std::shared_ptr<uikit::UIControl> ScriptedUser::find(uikit::UIViewController& screen, const Control& control) {
    switch (control.by) {
    case Control::By::outlet: return std::dynamic_pointer_cast<uikit::UIControl>(screen.outletValue(control.name));
    case Control::By::title:
        return findInTree(screen.view(), [&](uikit::UIControl& c) {
            auto* button = dynamic_cast<uikit::UIButton*>(&c);
            return button && button->currentTitle() == control.name;
        });
    case Control::By::action:
        return findInTree(screen.view(), [&](uikit::UIControl& c) {
            const auto actions = c.actionsForEvent(uikit::UIControlEvent::touchUpInside);
            return std::find(actions.begin(), actions.end(), control.name) != actions.end();
        });
    }
    return nullptr;
}

bool ScriptedUser::tap(uikit::UIViewController& screen, const Control& control, double seconds) {
    // Needed although waitUntil knows about ended flows: it tests its condition first, so a
    // control that is already tappable would otherwise still be tapped after the end.
    if (hasEnded()) return false;
    std::shared_ptr<uikit::UIControl> found;
    if (!waitUntil(describe(control) + " on " + screen.className() + " to take a tap", [&] {
            // Looked up again at each test, since the screen may replace the control or its title
            // while the user waits.
            found = find(screen, control);
            return found && found->canBeTapped();
        }, seconds)) {
        return false;
    }
    // Said before the tap: what the tap sets off may print too.
    auto* button = dynamic_cast<uikit::UIButton*>(found.get());
    // A button's visible title comes first in the log, as in "Next" (the control in outlet
    // proceedButton); other controls have only the description.
    const auto title = button ? button->currentTitle() : std::nullopt;
    out_ << "  tap: " << (title ? "\"" + *title + "\" (" + describe(control) + ")" : describe(control)) << '\n';
    return found->simulateTap();
}

void ScriptedUser::snapshot(const std::string& name) {
    char number[16];
    // The counter goes up before the write, so names start at 01- and a failed write uses up its
    // number. From 100 on the number simply gets wider.
    std::snprintf(number, sizeof number, "%02d-", ++snapshots_);
    const auto path = outputFolder_ / (number + shortened(name, kMaxNameLength) + ".png");
    // Brings pending layout changes into the picture.
    window_->layoutIfNeeded();
    if (!uikit::ViewRenderer::writePNG(*window_, path, 2)) {
        fail("cannot write " + path.string());
        return;
    }
    out_ << "  screen: " << path.filename().string() << '\n';
}

void ScriptedUser::fail(const std::string& why) {
    // Later failures often follow from the first, so they do not replace it. failed() tests for a
    // non-empty text, so an empty reason would not count as a failure.
    if (failure_.empty()) failure_ = why;
}

}  // namespace sample_host
