/*
 * Drives the process's main run loop: timers, tasks posted from other threads, and the calls that
 * run or stop it. Most timer tests move the clock by hand with advance(), so seconds of timer time
 * pass without waiting. Two tests switch to the real clock and depend on the loop waking by
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/RunLoop.h"

using foundation::RunLoop;
using foundation::seconds;
using foundation::Timer;

namespace {

RunLoop& loop() { return RunLoop::main(); }

TEST(RunLoopTest, TimersFireInOrderOfFireDateThenOfScheduling) {
    std::vector<std::string> fired;
    auto late = loop().scheduleTimer(seconds(2), false, [&](Timer&) { fired.push_back("late"); });
    auto early = loop().scheduleTimer(seconds(1), false, [&](Timer&) { fired.push_back("early"); });
    auto sameA = loop().scheduleTimer(seconds(1.5), false, [&](Timer&) { fired.push_back("sameA"); });
    auto sameB = loop().scheduleTimer(seconds(1.5), false, [&](Timer&) { fired.push_back("sameB"); });

    // Stops just short of the first fire date. The next step brings the total to exactly 2 s, so a
    // timer due at the very end of an advance has to fire.
    loop().advance(seconds(0.999));
    EXPECT_TRUE(fired.empty());
    loop().advance(seconds(1.001));
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "sameA", "sameB", "late"}));
    EXPECT_FALSE(early->isValid()) << "a one-shot timer is invalid once fired";
}

TEST(RunLoopTest, EachTimerSeesTheClockAtItsOwnFireDate) {
    std::vector<double> at;
    auto a = loop().scheduleTimer(seconds(0.5), false, [&](Timer&) { at.push_back(foundation::toSeconds(loop().now())); });
    auto b = loop().scheduleTimer(seconds(1.25), false, [&](Timer&) { at.push_back(foundation::toSeconds(loop().now())); });
    loop().advance(seconds(3));
    // These are absolute clock readings, so the clock has to stand at 0 when the test begins. A
    // loop that jumped straight to the target would record 3 twice.
    EXPECT_EQ(at, (std::vector<double>{0.5, 1.25}));
    EXPECT_DOUBLE_EQ(foundation::toSeconds(loop().now()), 3.0);
}

TEST(RunLoopTest, RepeatingTimerFiresOncePerIntervalWithoutDriftUntilInvalidated) {
    int ticks = 0;
    auto t = loop().scheduleTimer(seconds(0.01), true, [&](Timer& self) {
        // The first advance ends on tick 500 (500 x 0.01 = 5 s). The second has room for 1000
        // more, but the timer ends itself at 1001, during its own callback.
        if (++ticks == 1001) self.invalidate();
    });
    loop().advance(seconds(5));
    EXPECT_EQ(ticks, 500);
    loop().advance(seconds(10));
    EXPECT_EQ(ticks, 1001);
    EXPECT_FALSE(t->isValid());
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST(RunLoopTest, InvalidatedTimerNeverFires) {
    bool fired = false;
    auto t = loop().scheduleTimer(seconds(1), false, [&](Timer&) { fired = true; });
    t->invalidate();
    loop().advance(seconds(2));
    EXPECT_FALSE(fired);
}

TEST(RunLoopTest, TimerScheduledFromATimerFiresWithinTheSameAdvance) {
    std::vector<int> order;
    std::shared_ptr<Timer> second;
    auto first = loop().scheduleTimer(seconds(1), false, [&](Timer&) {
        order.push_back(1);
        // Due one second after the clock reading inside this callback, so at 2 s, the end of the
        // running advance. The outer variable keeps the handle after the callback returns.
        second = loop().scheduleTimer(seconds(1), false, [&](Timer&) { order.push_back(2); });
    });
    loop().advance(seconds(2));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(RunLoopTest, TasksPostedFromOtherThreadsRunOnTheMainThreadInOrder) {
    std::vector<int> seen;
    std::thread worker([&] {
        // The index is copied because the loop changes it before the task runs. The vector needs
        // no lock, as the tasks touch it on the main thread.
        for (int i = 0; i < 100; ++i) loop().post([&seen, i] {
            EXPECT_TRUE(RunLoop::isMainThread());
            seen.push_back(i);
        });
    });
    // After the join all 100 tasks are queued, and the main thread has not yet run the loop.
    worker.join();
    ASSERT_TRUE(loop().runUntil([&] { return seen.size() == 100; }, std::chrono::seconds(5)));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(RunLoopTest, RunUntilGivesUpAfterItsTimeout) {
    EXPECT_FALSE(loop().runUntil([] { return false; }, std::chrono::milliseconds(20)));
}

TEST(RunLoopTest, RealClockFiresRepeatingTimers) {
    loop().useRealClock();
    int ticks = 0;
    auto t = loop().scheduleTimer(std::chrono::milliseconds(1), true, [&](Timer& self) {
        // Ending at three also keeps the condition below true; further ticks could carry the count
        // past 3 between two checks.
        if (++ticks == 3) self.invalidate();
    });
    EXPECT_TRUE(loop().runUntil([&] { return ticks == 3; }, std::chrono::seconds(5)));
}

TEST(RunLoopTest, StopFromAnotherThreadEndsRun) {
    loop().useRealClock();
    // The stop may come before run() has begun, so it has to be remembered; if it were lost, run()
    // would not return.
    std::thread stopper([] { loop().stop(); });
    loop().run();
    stopper.join();
    SUCCEED();
}

TEST(RunLoopTest, SecondsRoundToTheNanosecond) {
    // 0.01 has no exact binary form; as a whole number of nanoseconds, 500 intervals add up to
    // exactly 5 s.
    EXPECT_EQ(seconds(0.01).count(), 10'000'000);
    EXPECT_EQ(seconds(1.5).count(), 1'500'000'000);
}

}  // namespace
