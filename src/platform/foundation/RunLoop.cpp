/*
 * Drives the main thread's work: tasks from any thread pass through a mutex-guarded queue, while
 * timers sit in a list used without the lock. advance() drains the queue before each timer it
 * fires, whereas runUntilIdle() fires all due real-clock timers between drains. runUntil() adds
 * waiting on the condition variable, and run() repeats it until a stop is requested. Tasks, timer
 * blocks and done() are called with the mutex released, so they can call back into the loop.
 */
#include "foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace foundation {

namespace {

// Recorded while the library is loaded, which happens on the thread that starts the process.
const std::thread::id gMainThreadId = std::this_thread::get_id();

// The platform clamps timer intervals to a tenth of a millisecond; a zero interval
// would otherwise spin a repeating timer forever at one instant.
constexpr Duration kMinimumInterval = std::chrono::microseconds(100);

void requireMainThread(const char* what) {
    if (!RunLoop::isMainThread()) {
        std::fprintf(stderr, "foundation::RunLoop: %s called off the main thread\n", what);
        std::abort();
    }
}

}  // namespace

Duration seconds(double s) {
    return Duration(static_cast<std::int64_t>(std::llround(s * 1e9)));
}

double toSeconds(Duration d) {
    return static_cast<double>(d.count()) / 1e9;
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // never destroyed: worker threads may post late
    return *loop;
}

bool RunLoop::isMainThread() {
    return std::this_thread::get_id() == gMainThreadId;
}

RunLoop::RunLoop() : realOrigin_(std::chrono::steady_clock::now()) {}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(Duration interval, bool repeats, Timer::Block block) {
    requireMainThread("scheduleTimer");
    interval = std::max(interval, kMinimumInterval);
    auto timer = std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(block), now() + interval, nextSequence_++));
    timers_.push_back(timer);
    wake_.notify_all();
    return timer;
}

Duration RunLoop::realNow() const {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - realOrigin_);
}

Duration RunLoop::now() const {
    return manual_ ? Duration(manualNowNs_.load()) : realNow();
}

bool RunLoop::usesManualClock() const {
    return manual_;
}

void RunLoop::useManualClock() {
    // Comes first because its thread check aborts before the clock is touched, and because old
    // fire dates would mean nothing on the new clock.
    reset();
    manualNowNs_ = 0;
    manual_ = true;
}

void RunLoop::useRealClock() {
    reset();
    manual_ = false;
}

void RunLoop::reset() {
    requireMainThread("reset");
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
        stopRequested_ = false;
    }
    // Callers may still hold these timers, so clearing the list alone would leave isValid() true
    // for them.
    for (auto& t : timers_) t->invalidate();
    timers_.clear();
    // `dropped` is destroyed outside the lock: a task's captures may post again.
}

bool RunLoop::runPostedTasks() {
    bool ranAny = false;
    for (;;) {
        Task task;
        {
            // The lock covers only the removal. A task may therefore post another, which joins the
            // end of the queue and runs in this same drain.
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ranAny;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ranAny = true;
    }
}

std::shared_ptr<Timer> RunLoop::earliestTimerDueBy(Duration limit) {
    // invalidate() merely clears a flag; the list lets go of such timers later, in sweeps like
    // this one.
    std::erase_if(timers_, [](const std::shared_ptr<Timer>& t) { return !t->isValid(); });
    std::shared_ptr<Timer> best;
    for (const auto& t : timers_) {
        if (t->fireDate_ > limit) continue;
        if (!best || t->fireDate_ < best->fireDate_ ||
            (t->fireDate_ == best->fireDate_ && t->sequence_ < best->sequence_)) {
            best = t;
        }
    }
    return best;
}

bool RunLoop::fireNextTimerDueBy(Duration limit) {
    std::shared_ptr<Timer> timer = earliestTimerDueBy(limit);
    if (!timer) return false;
    // Steps the clock to the timer's own fire date, so that now() inside the block reads that
    // moment; max() keeps time from moving backwards.
    if (manual_) manualNowNs_ = std::max(manualNowNs_.load(), timer->fireDate_.count());
    if (timer->repeats_) {
        timer->fireDate_ += timer->interval_;
        // A real-clock loop that fell behind skips missed fires instead of bursting them.
        if (!manual_) {
            // With a 100 ms interval, a timer due at 300 ms but reached at 650 ms fires once and
            // is next due at 700 ms.
            const Duration n = realNow();
            while (timer->fireDate_ <= n) timer->fireDate_ += timer->interval_;
        }
    } else {
        // Done before the block runs, so a block that runs the loop again cannot fire the same
        // one-shot timer twice.
        timer->invalidate();
    }
    // Keep the block alive while it runs even if it invalidates its own timer.
    Timer::Block block = timer->block_;
    block(*timer);
    return true;
}

void RunLoop::advance(Duration d) {
    requireMainThread("advance");
    if (!manual_) {
        std::fprintf(stderr, "foundation::RunLoop: advance() needs the manual clock\n");
        std::abort();
    }
    const Duration target = Duration(manualNowNs_.load()) + d;
    // Advancing from 0 to 250 ms with a repeating 100 ms timer fires it at 100 and 200, then
    // leaves the clock at 250. A timer scheduled by a block also fires in this call if it falls
    // due by the target.
    for (;;) {
        runPostedTasks();
        if (!fireNextTimerDueBy(target)) break;
    }
    manualNowNs_ = target.count();
    runPostedTasks();
}

void RunLoop::runUntilIdle() {
    requireMainThread("runUntilIdle");
    for (;;) {
        bool worked = runPostedTasks();
        if (!manual_) {
            while (fireNextTimerDueBy(realNow())) worked = true;
        }
        // Timers can post tasks and tasks can schedule timers, so only a pass in which neither did
        // anything ends the loop.
        if (!worked) return;
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    requireMainThread("runUntil");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // Sleep until the deadline or the earliest valid timer, whichever comes first. Fire dates
        // count from realOrigin_, so adding it turns them into steady_clock times.
        auto wakeAt = deadline;
        if (!manual_) {
            std::erase_if(timers_, [](const std::shared_ptr<Timer>& t) { return !t->isValid(); });
            for (const auto& t : timers_) {
                wakeAt = std::min(wakeAt, realOrigin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(t->fireDate_));
            }
        }
        // The predicate is checked under the lock before sleeping, so a task posted since the last
        // drain is noticed rather than slept through.
        wake_.wait_until(lock, wakeAt, [&] { return !tasks_.empty() || stopRequested_; });
        if (std::chrono::steady_clock::now() >= deadline && tasks_.empty()) {
            // runUntilIdle() takes this mutex itself, so it must be released first. This last pass
            // lets a timer that fell due during the wait affect the final done().
            lock.unlock();
            runUntilIdle();
            return done();
        }
    }
}

void RunLoop::runFor(Duration d) {
    if (manual_) {
        advance(d);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + d;
    // The cast drops fractions of a millisecond, and the extra one puts the time-out past `until`:
    // 2.5 ms gives 2 + 1 = 3 ms.
    runUntil([&] { return std::chrono::steady_clock::now() >= until; },
             std::chrono::duration_cast<std::chrono::milliseconds>(d) + std::chrono::milliseconds(1));
}

void RunLoop::run() {
    requireMainThread("run");
    for (;;) {
        runUntil(
            [&] {
                std::lock_guard lock(mutex_);
                // Read under the lock because stop() may set it from another thread.
                return stopRequested_;
            },
            std::chrono::hours(24));
        std::lock_guard lock(mutex_);
        if (stopRequested_) {
            // Cleared on the way out so that a later run() does not return at once. A stop() made
            // before run() still counts: run() does one idle pass and returns.
            stopRequested_ = false;
            return;
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

std::size_t RunLoop::pendingTimerCount() const {
    std::size_t n = 0;
    // Counts by flag, since invalidated timers may still be in the list until the next sweep.
    for (const auto& t : timers_) n += t->isValid() ? 1 : 0;
    return n;
}

}  // namespace foundation
