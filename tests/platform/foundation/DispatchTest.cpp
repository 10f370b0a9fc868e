/*
 * Checks the task queues, groups and semaphores, first with real threads and then with queues that
 * run on the main run loop. Threaded tests use a semaphore or a bounded wait to learn when the
 * work is done, so a failure ends in a time-out and not a hang. Work sent to the main queue runs
 * only while the test drives the main run loop. The deterministic tests hold a guard object, and
 * serial queues made during its life run their tasks from that loop in a fixed order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DeterministicQueues.h"
#include "foundation/DispatchGroup.h"
#include "foundation/DispatchQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/Semaphore.h"

using namespace foundation;

namespace {

TEST(DispatchQueueTest, SerialQueueRunsTasksInOrderOnOneThreadOffMain) {
    auto queue = DispatchQueue::serial("test queue");
    EXPECT_EQ(queue->label(), "test queue");
    std::vector<int> order;
    std::thread::id first;
    // These are plain variables because the tasks run one after another on a single thread, and
    // the test reads them only after the last task has signalled.
    bool sameThread = true, offMain = true, current = true;
    Semaphore done(0);
    for (int i = 0; i < 200; ++i) {
        // The index is captured by value since the loop goes on changing it while tasks are still
        // waiting.
        queue->async([&, i] {
            if (i == 0) first = std::this_thread::get_id();
            sameThread = sameThread && std::this_thread::get_id() == first;
            offMain = offMain && !RunLoop::isMainThread();
            current = current && queue->isCurrent();
            order.push_back(i);
            if (i == 199) done.signal();
        });
    }
    ASSERT_TRUE(done.wait(std::chrono::seconds(5)));
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(sameThread);
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(current);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueueTest, ReleasingAQueueLetsQueuedTasksFinish) {
    std::atomic<int> ran{0};
    {
        // The inner scope drops the last reference to the queue, which waits for the queued tasks.
        // The count is therefore complete at the closing brace without any other wait.
        auto queue = DispatchQueue::serial("short-lived");
        for (int i = 0; i < 50; ++i) queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(DispatchQueueTest, MainQueueRunsOnTheMainRunLoop) {
    bool ran = false;
    auto worker = DispatchQueue::serial("worker");
    // The worker only posts; the flag is written on the main thread while runUntil drives the
    // loop, so it needs no lock.
    worker->async([&] { DispatchQueue::main()->async([&] { ran = RunLoop::isMainThread(); }); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran; }, std::chrono::seconds(5)));
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());
}

TEST(DispatchGroupTest, NotifyRunsAfterTheLastLeaveAndNotBefore) {
    DispatchGroup group;
    int notified = 0;
    group.enter();
    group.enter();
    group.notify(DispatchQueue::main(), [&] { ++notified; });
    group.leave();
    RunLoop::main().runUntilIdle();
    // One of the two enters is still open, so the block has not even been posted.
    EXPECT_EQ(notified, 0);
    group.leave();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
    // A later empty period does not run the old block again.
    group.enter();
    group.leave();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
}

TEST(DispatchGroupTest, NotifyOnAnEmptyGroupIsPostedNotRunInline) {
    DispatchGroup group;
    bool ran = false;
    group.notify(DispatchQueue::main(), [&] { ran = true; });
    // Even with nothing to wait for the block is posted, so callers see the same order whether or
    // not work was pending.
    EXPECT_FALSE(ran);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST(DispatchGroupTest, LeavesFromWorkerThreadsNotifyOnceOnMain) {
    DispatchGroup group;
    int notified = 0;
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    for (int i = 0; i < 4; ++i) {
        queues.push_back(DispatchQueue::serial(std::string("w").append(std::to_string(i))));
        for (int k = 0; k < 25; ++k) {
            // The enter happens here and not inside the task; otherwise the group could look empty
            // before a task had started.
            group.enter();
            queues.back()->async([&] { group.leave(); });
        }
    }
    // Registered after all 4 * 25 = 100 enters. Fast workers may bring the count to zero in
    // between, and an earlier notify could then run too soon.
    group.notify(DispatchQueue::main(), [&] { ++notified; });
    // The wait ends with the last leave, but the block still has to run on the main queue, which
    // takes the loop on the next line.
    ASSERT_TRUE(group.wait(std::chrono::seconds(5)));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return notified == 1; }, std::chrono::seconds(5)));
    // Lets the queues finish and then empties the loop, so that a second notification would show
    // up in the count.
    queues.clear();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
}

TEST(DispatchGroupDeathTest, LeaveWithoutEnterAborts) {
    // The threadsafe style runs the test again in a fresh process, because forking a process that
    // has other threads can leave locks held in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DispatchGroup group;
    EXPECT_DEATH(group.leave(), "leave\\(\\) without a matching enter\\(\\)");
}

TEST(SemaphoreTest, WaitTimesOutWithoutSignalAndCountsSignals) {
    Semaphore s(0);
    EXPECT_FALSE(s.wait(std::chrono::milliseconds(10)));
    // Signals given before a wait are counted and not merged: two signals let two waits through,
    // and the third times out.
    s.signal();
    s.signal();
    EXPECT_TRUE(s.wait(std::chrono::milliseconds(10)));
    EXPECT_TRUE(s.wait(std::chrono::milliseconds(10)));
    EXPECT_FALSE(s.wait(std::chrono::milliseconds(10)));
}

}  // namespace

namespace {

TEST(DeterministicQueuesTest, SerialQueuesMadeUnderTheGuardRunOnTheMainRunLoopInOrder) {
    DeterministicQueues deterministic;
    auto first = DispatchQueue::serial("VideoDataOutputQueue");
    auto second = DispatchQueue::serial("metadata objects queue");
    std::vector<std::string> order;
    // secondCurrentInFirst starts as true, so the final false proves that the task ran and wrote
    // it.
    bool onMain = true, firstCurrent = false, secondCurrentInFirst = true;
    first->async([&] {
        order.push_back("a1");
        onMain = onMain && RunLoop::isMainThread();
        firstCurrent = first->isCurrent();
        secondCurrentInFirst = second->isCurrent();
    });
    second->async([&] { order.push_back("b1"); });
    first->async([&] {
        order.push_back("a2");
        // A task queued from a task runs after everything queued before it.
        first->async([&] { order.push_back("a3"); });
    });
    EXPECT_TRUE(order.empty()) << "nothing runs inside async";
    RunLoop::main().runUntilIdle();
    // Both queues share one order of posting. When a2 posts a3 the other tasks have already been
    // taken or lie ahead of it, so a3 comes last.
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "a2", "a3"}));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(firstCurrent);
    EXPECT_FALSE(secondCurrentInFirst);
    // All this happens on the main thread, so isCurrent has to follow the running task and not the
    // thread.
    EXPECT_FALSE(first->isCurrent());
}

TEST(DeterministicQueuesTest, TasksRunAsTheManualClockAdvancesBetweenTimers) {
    DeterministicQueues deterministic;
    auto queue = DispatchQueue::serial("worker");
    std::vector<std::string> order;
    auto timer = RunLoop::main().scheduleTimer(seconds(1), false, [&](Timer&) {
        order.push_back("timer");
        queue->async([&] { order.push_back("after timer"); });
    });
    queue->async([&] { order.push_back("before timer"); });
    // One advance first runs the waiting task, then fires the timer at one second, and also runs
    // the task the timer has posted.
    RunLoop::main().advance(seconds(1));
    EXPECT_EQ(order, (std::vector<std::string>{"before timer", "timer", "after timer"}));
}

TEST(DeterministicQueuesTest, QueuesKeepTheKindTheyWereMadeWith) {
    // Made before the guard exists, so it keeps its own thread, and its task can finish while the
    // main thread waits on the semaphore.
    auto threaded = DispatchQueue::serial("made before");
    std::shared_ptr<DispatchQueue> onLoop;
    {
        DeterministicQueues deterministic;
        EXPECT_TRUE(DeterministicQueues::active());
        onLoop = DispatchQueue::serial("made under the guard");
    }
    EXPECT_FALSE(DeterministicQueues::active());
    std::atomic<bool> threadedOffMain{false};
    Semaphore done(0);
    threaded->async([&] {
        threadedOffMain = !RunLoop::isMainThread();
        done.signal();
    });
    ASSERT_TRUE(done.wait(std::chrono::seconds(5))) << "the threaded queue never ran its task";
    EXPECT_TRUE(threadedOffMain.load());
    bool ran = false;
    // The guard is gone, yet this queue still posts to the main run loop: its task stays pending
    // until the loop is driven.
    onLoop->async([&] { ran = RunLoop::isMainThread(); });
    EXPECT_FALSE(ran);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ran);
}

}  // namespace
