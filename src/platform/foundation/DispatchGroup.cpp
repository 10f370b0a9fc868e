#include "foundation/DispatchGroup.h"

#include <cstdio>
#include <cstdlib>

namespace foundation {

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<Waiter> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ <= 0) {
            std::fprintf(stderr, "foundation::DispatchGroup: leave() without a matching enter()\n");
            std::abort();
        }
        if (--count_ == 0) {
            ready.swap(waiters_);
            // Under the lock: a waiter that returns may destroy the group at once.
            empty_.notify_all();
        }
    }
    // The group is not touched after this point, so a notified waiter may already have destroyed it.
    for (auto& w : ready) w.queue->async(std::move(w.block));
}

void DispatchGroup::notify(std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            waiters_.push_back({std::move(queue), std::move(block)});
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return empty_.wait_for(lock, timeout, [&] { return count_ == 0; });
}

}  // namespace foundation
