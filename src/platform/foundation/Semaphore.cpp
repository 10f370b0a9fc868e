#include "foundation/Semaphore.h"

namespace foundation {

void Semaphore::signal() {
    // Notify under the lock: a waiter that returns may destroy the semaphore at once.
    std::lock_guard lock(mutex_);
    ++value_;
    available_.notify_one();
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return value_ > 0; });
    --value_;
}

bool Semaphore::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, timeout, [&] { return value_ > 0; })) return false;
    --value_;
    return true;
}

}  // namespace foundation
