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
        if (--count_ == 0) ready.swap(waiters_);
    }
    if (ready.empty()) {
        std::lock_guard lock(mutex_);
        if (count_ == 0) empty_.notify_all();
        return;
    }
    empty_.notify_all();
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
