#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "uikit/UIControl.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace sample_host {

// How the user finds a control on a screen: by the outlet the screen holds it in, by
// the title it shows, or by the action it sends (a shutter button has neither of the
// other two).
struct Control {
    enum class By { outlet, title, action };
    By by;
    std::string name;

    static Control outlet(std::string name) { return {By::outlet, std::move(name)}; }
    static Control title(std::string name) { return {By::title, std::move(name)}; }
    static Control action(std::string selector) { return {By::action, std::move(selector)}; }
};

// The person holding the phone in the sample host: watches the window, waits for
// screens and controls, taps a control only where a touch reaches it (visible, enabled,
// not covered by a view that takes touches: UIControl::simulateTap), and writes what
// the window shows as numbered PNGs into the output folder.
//
// Every wait runs the main run loop a camera frame at a time. On the real clock that is
// real time; on the manual clock (tests) the clock is advanced by a frame and other
// threads get a moment to deliver between frames. Each wait is bounded twice: by its own
// bound in run-loop seconds, and by the run's deadline in real time. A wait that runs out
// records why (failure()); from then on every wait returns false at once, so that a flow
// driver gives up with a single check. A flow that ends early (an error reached the host)
// ends every wait too, without a failure (endWaitsWhen). Main thread.
//
//   ScriptedUser user(window, folder, deadline, std::cout);
//   auto screen = user.waitForScreen<kavori::LMDocInstructionsViewController>("the document instructions");
//   if (!screen || !user.tap(*screen, Control::outlet("proceedButton"))) return user.failure();
class ScriptedUser {
public:
    static constexpr double kFrameSeconds = 1.0 / 30;

    ScriptedUser(std::shared_ptr<uikit::UIWindow> window, std::filesystem::path outputFolder,
                 std::chrono::steady_clock::time_point deadline, std::ostream& out);

    const std::shared_ptr<uikit::UIWindow>& window() const { return window_; }
    const std::filesystem::path& outputFolder() const { return outputFolder_; }
    std::ostream& out() const { return out_; }

    // Runs the main run loop until done() holds; `eachFrame` (the user's own movement)
    // runs once before every frame. False when `seconds` pass first, or the deadline.
    bool waitUntil(const std::string& what, const std::function<bool()>& done, double seconds,
                   const std::function<void()>& eachFrame = {});
    // The same, but running out of `seconds` is no failure (the deadline still is): for
    // something that may not happen.
    bool watchFor(const std::string& what, const std::function<bool()>& done, double seconds,
                  const std::function<void()>& eachFrame = {});
    // Lets `seconds` of run-loop time pass (reading a screen, holding still).
    bool look(double seconds, const std::function<void()>& eachFrame = {});

    // The screen of class T once it is on top, has appeared and no transition runs.
    template <class T>
    std::shared_ptr<T> waitForScreen(const std::string& name, double seconds = 10) {
        std::shared_ptr<T> found;
        const bool shown = waitUntil(name + " on screen", [&] {
            found = std::dynamic_pointer_cast<T>(window_->topViewController());
            return found && found->isVisible() && !uikit::UIViewController::isTransitionRunning();
        }, seconds);
        return shown ? found : nullptr;
    }
    // Back on the host's own screen, every flow screen gone.
    bool waitForHostScreen(double seconds = 10);

    // Taps the control as soon as a touch reaches it; false when it never does.
    bool tap(uikit::UIViewController& screen, const Control& control, double seconds = 10);
    // The control on the screen as the user would find it now, if any.
    static std::shared_ptr<uikit::UIControl> find(uikit::UIViewController& screen, const Control& control);

    // While `ended` is set and holds, every tap and look, and every wait for what has not
    // come yet, returns false at once, without a failure: the flow is over, and what the
    // driver waits for will not come. Set it when a flow starts (ended: its completion has
    // arrived); nullptr clears it.
    void endWaitsWhen(std::function<bool()> ended);

    // Writes the window as "<NN>-<name>.png" and prints its file name. A name longer than
    // kMaxNameLength is cut short; the number keeps the files apart.
    void snapshot(const std::string& name);
    static constexpr std::size_t kMaxNameLength = 80;
    int snapshotCount() const { return snapshots_; }

    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // Records a failure found by a flow driver (the first one is kept).
    void fail(const std::string& why);

private:
    enum class OnTimeout { fail, giveUp };
    bool wait(const std::string& what, const std::function<bool()>& done, double seconds,
              const std::function<void()>& eachFrame, OnTimeout onTimeout);
    bool runOneFrame(const std::function<bool()>& done);
    bool hasEnded() const { return ended_ && ended_(); }

    std::shared_ptr<uikit::UIWindow> window_;
    std::filesystem::path outputFolder_;
    std::chrono::steady_clock::time_point deadline_;
    std::ostream& out_;
    std::string failure_;
    std::function<bool()> ended_;
    int snapshots_ = 0;
};

}  // namespace sample_host
