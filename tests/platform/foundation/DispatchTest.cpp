#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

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
    bool sameThread = true, offMain = true, current = true;
    Semaphore done(0);
    for (int i = 0; i < 200; ++i) {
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
        auto queue = DispatchQueue::serial("short-lived");
        for (int i = 0; i < 50; ++i) queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(DispatchQueueTest, MainQueueRunsOnTheMainRunLoop) {
    bool ran = false;
    auto worker = DispatchQueue::serial("worker");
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
            group.enter();
            queues.back()->async([&] { group.leave(); });
        }
    }
    group.notify(DispatchQueue::main(), [&] { ++notified; });
    ASSERT_TRUE(group.wait(std::chrono::seconds(5)));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return notified == 1; }, std::chrono::seconds(5)));
    queues.clear();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
}

TEST(DispatchGroupDeathTest, LeaveWithoutEnterAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DispatchGroup group;
    EXPECT_DEATH(group.leave(), "leave\\(\\) without a matching enter\\(\\)");
}

TEST(SemaphoreTest, WaitTimesOutWithoutSignalAndCountsSignals) {
    Semaphore s(0);
    EXPECT_FALSE(s.wait(std::chrono::milliseconds(10)));
    s.signal();
    s.signal();
    EXPECT_TRUE(s.wait(std::chrono::milliseconds(10)));
    EXPECT_TRUE(s.wait(std::chrono::milliseconds(10)));
    EXPECT_FALSE(s.wait(std::chrono::milliseconds(10)));
}

}  // namespace
