#include "foundation/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/DeterministicQueues.h"
#include "foundation/RunLoop.h"

namespace foundation {

namespace {

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("main") {}
    void async(Task task) override { RunLoop::main().post(std::move(task)); }
    bool isCurrent() const override { return RunLoop::isMainThread(); }
};

// The worker state is shared with the thread so that a queue released from one of
// its own tasks can let the thread finish on its own.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<DispatchQueue::Task> tasks;
    bool closing = false;
};

class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)), worker_(std::make_shared<Worker>()) {
        thread_ = std::thread([w = worker_] { run(*w); });
    }

    ~SerialQueue() override {
        {
            std::lock_guard lock(worker_->mutex);
            worker_->closing = true;
        }
        worker_->wake.notify_all();
        if (std::this_thread::get_id() == thread_.get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    void async(Task task) override {
        {
            std::lock_guard lock(worker_->mutex);
            worker_->tasks.push_back(std::move(task));
        }
        worker_->wake.notify_one();
    }

    bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    static void run(Worker& w) {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(w.mutex);
                w.wake.wait(lock, [&] { return w.closing || !w.tasks.empty(); });
                if (w.tasks.empty()) return;  // closing and drained
                task = std::move(w.tasks.front());
                w.tasks.pop_front();
            }
            task();
        }
    }

    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

// A serial queue made under DeterministicQueues: its tasks are main-run-loop tasks, so
// they keep their order and run one at a time on the main thread, in between the other
// tasks and timers of the loop.
class RunLoopSerialQueue final : public DispatchQueue {
public:
    explicit RunLoopSerialQueue(std::string label)
        : DispatchQueue(std::move(label)), identity_(std::make_shared<int>(0)) {}

    void async(Task task) override {
        RunLoop::main().post([identity = identity_, task = std::move(task)] {
            const void* outer = current_;
            current_ = identity.get();
            task();
            current_ = outer;
        });
    }

    bool isCurrent() const override { return current_ == identity_.get(); }

private:
    // Identity outlives the queue object so that a task still queued after the queue is
    // released runs and says which queue it belongs to.
    std::shared_ptr<int> identity_;
    static thread_local const void* current_;
};

thread_local const void* RunLoopSerialQueue::current_ = nullptr;

}  // namespace

const std::shared_ptr<DispatchQueue>& DispatchQueue::main() {
    static const auto* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<MainQueue>());
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    if (DeterministicQueues::active()) return std::make_shared<RunLoopSerialQueue>(std::move(label));
    return std::make_shared<SerialQueue>(std::move(label));
}

}  // namespace foundation
