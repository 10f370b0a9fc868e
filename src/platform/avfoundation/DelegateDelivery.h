#pragma once

#include <memory>
#include <utility>

#include "foundation/DispatchQueue.h"
#include "foundation/RunLoop.h"

namespace avfoundation {

// Calls a weakly held delegate on its queue. The strong reference the call needs is
// released on the main queue when the call ran elsewhere: a view whose last owner let
// go meanwhile is then destroyed on the main thread, never on a camera queue.
template <class Delegate, class Call>
void deliverToDelegate(const std::weak_ptr<Delegate>& delegate, const std::shared_ptr<foundation::DispatchQueue>& queue,
                       Call call) {
    queue->async([delegate, call = std::move(call)]() mutable {
        auto strong = delegate.lock();
        if (!strong) return;
        call(*strong);
        if (!foundation::RunLoop::isMainThread()) {
            foundation::DispatchQueue::main()->async([keep = std::move(strong)] {});
        }
    });
}

}  // namespace avfoundation
