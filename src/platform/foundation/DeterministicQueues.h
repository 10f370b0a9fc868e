#pragma once

namespace foundation {

// While one of these lives, serial queues made with DispatchQueue::serial() run their
// tasks on the main run loop instead of a worker thread of their own: in order, one at
// a time, as the main run loop advances its manual clock or is drained
// (RunLoop::runUntilIdle), so that tests of camera screens never wait on real time.
// A queue keeps the kind it was made with for its whole life. Production makes none and
// keeps real threads. Main thread.
//
//   foundation::DeterministicQueues deterministic;
//   auto queue = foundation::DispatchQueue::serial("VideoDataOutputQueue");
//   queue->async([] { ... });
//   foundation::RunLoop::main().runUntilIdle();   // the task has run, on this thread
class DeterministicQueues {
public:
    DeterministicQueues();
    ~DeterministicQueues();
    DeterministicQueues(const DeterministicQueues&) = delete;
    DeterministicQueues& operator=(const DeterministicQueues&) = delete;

    static bool active();
};

}  // namespace foundation
