#pragma once

#include <functional>
#include <memory>
#include <string>

namespace foundation {

// A serial queue of tasks. The main queue posts to the main run loop; every other
// queue is a worker thread of its own that runs its tasks one at a time, in order.
//
//   auto queue = foundation::DispatchQueue::serial("metadata objects queue");
//   queue->async([] { /* off the main thread */
//       foundation::DispatchQueue::main()->async([] { /* back on the main thread */ });
//   });
class DispatchQueue {
public:
    using Task = std::function<void()>;

    virtual ~DispatchQueue() = default;

    static const std::shared_ptr<DispatchQueue>& main();
    // A new serial queue with its own worker thread. Destroying the last reference
    // lets the queued tasks finish, then ends the thread. Made while a
    // DeterministicQueues lives, it runs its tasks on the main run loop instead.
    static std::shared_ptr<DispatchQueue> serial(std::string label);

    virtual void async(Task task) = 0;
    // Whether the calling thread is this queue's thread (for debug checks).
    virtual bool isCurrent() const = 0;
    const std::string& label() const { return label_; }

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

}  // namespace foundation
