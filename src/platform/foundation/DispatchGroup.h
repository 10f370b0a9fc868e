#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/DispatchQueue.h"

namespace foundation {

// A counted barrier. Every enter() is matched by exactly one leave(); when the count
// returns to zero the blocks given to notify() are posted to their queues, once.
// Leaving more often than entering is a programmer error and aborts.
// Any thread.
class DispatchGroup {
public:
    void enter();
    void leave();
    // Posts block to queue when the group is empty; at once when it is empty now.
    void notify(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    // Blocks the calling thread until the group is empty; false on time-out.
    bool wait(std::chrono::milliseconds timeout);

private:
    struct Waiter {
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> block;
    };

    std::mutex mutex_;
    std::condition_variable empty_;
    long count_ = 0;
    std::vector<Waiter> waiters_;
};

}  // namespace foundation
