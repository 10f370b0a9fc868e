#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

// Time on a run loop's clock, counted from the clock's own origin.
using Duration = std::chrono::nanoseconds;

// Seconds as the platform writes them (0.01, 1.5) to a Duration, rounded to the nanosecond.
Duration seconds(double s);
double toSeconds(Duration d);

class RunLoop;

// A one-shot or repeating timer on the main run loop. The run loop keeps it alive
// until it is invalidated or, for a one-shot timer, until it has fired.
// Lives on the main thread: schedule, invalidate and fire there.
class Timer {
public:
    using Block = std::function<void(Timer&)>;

    void invalidate() { valid_ = false; }
    bool isValid() const { return valid_; }

private:
    friend class RunLoop;
    Timer(Duration interval, bool repeats, Block block, Duration fireDate, std::uint64_t sequence)
        : interval_(interval), repeats_(repeats), block_(std::move(block)), fireDate_(fireDate), sequence_(sequence) {}

    Duration interval_;
    bool repeats_;
    Block block_;
    Duration fireDate_;
    std::uint64_t sequence_;
    bool valid_ = true;
};

// The main thread's run loop: tasks posted from any thread, and timers.
//
// Production runs it on the real monotonic clock (run, runUntil). Tests switch it to
// a manual clock that only moves when advanced; advancing fires every timer that falls
// due, in order of fire date and then of scheduling, each at its own moment.
//
//   auto& loop = foundation::RunLoop::main();
//   loop.useManualClock();
//   auto t = loop.scheduleTimer(foundation::seconds(1), false, [](foundation::Timer&) { ... });
//   loop.advance(foundation::seconds(1));   // t fires here
class RunLoop {
public:
    using Task = std::function<void()>;

    // The process's main run loop. Its thread is the thread that started the process.
    static RunLoop& main();
    static bool isMainThread();

    // Any thread. Tasks run in the order posted.
    void post(Task task);

    // Main thread. The first fire is one interval from now; a repeating timer's next
    // fire date is its previous one plus the interval, so it does not drift.
    std::shared_ptr<Timer> scheduleTimer(Duration interval, bool repeats, Timer::Block block);

    Duration now() const;
    bool usesManualClock() const;

    // Switch clocks. Either drops every pending task and timer, so that each test starts clean.
    void useManualClock();
    void useRealClock();
    // Drop every pending task and timer, keeping the clock.
    void reset();

    // Manual clock: move the clock forward by d, firing timers as they fall due and
    // running posted tasks in between.
    void advance(Duration d);

    // Run posted tasks (and, on the real clock, due timers) until none is left.
    void runUntilIdle();

    // Run until done() holds, waiting for tasks from other threads at most `timeout` of
    // real time. On the manual clock timers fire only through advance(). Returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Real clock: run for d of real time. Manual clock: advance(d).
    void runFor(Duration d);

    // Run until stop() is called (from any thread). The production main loop.
    void run();
    void stop();

    std::size_t pendingTimerCount() const;

private:
    RunLoop();

    bool runPostedTasks();
    // Fires the earliest valid timer due at or before `limit`; false when none is.
    bool fireNextTimerDueBy(Duration limit);
    std::shared_ptr<Timer> earliestTimerDueBy(Duration limit);
    Duration realNow() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopRequested_ = false;

    // Timers are touched only on the main thread.
    std::vector<std::shared_ptr<Timer>> timers_;
    std::uint64_t nextSequence_ = 0;

    std::atomic<bool> manual_{false};
    std::atomic<std::int64_t> manualNowNs_{0};
    std::chrono::steady_clock::time_point realOrigin_;
};

}  // namespace foundation
