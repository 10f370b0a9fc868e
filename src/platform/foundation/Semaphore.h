#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace foundation {

// A counting semaphore. Any thread.
class Semaphore {
public:
    explicit Semaphore(long value) : value_(value) {}

    void signal();
    void wait();
    // False when the time-out passed without a signal.
    bool wait(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long value_;
};

}  // namespace foundation
