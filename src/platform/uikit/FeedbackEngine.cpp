/*
 * Keeps a process-wide, mutex-guarded log of feedback events, handed out as copies.
 */
#include "uikit/FeedbackEngine.h"

namespace uikit {

FeedbackEngine& FeedbackEngine::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* engine = new FeedbackEngine();
    return *engine;
}

void FeedbackEngine::record(Kind kind, std::uint32_t soundId) {
    const auto now = foundation::RunLoop::main().now();
    std::lock_guard lock(mutex_);
    events_.push_back({kind, soundId, now});
}

std::vector<FeedbackEngine::Event> FeedbackEngine::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void FeedbackEngine::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace uikit
