#pragma once

#include <cstdint>

namespace uikit {

// Haptic notification feedback. Each notificationOccurred() is recorded by the
// FeedbackEngine. Main thread.
class UINotificationFeedbackGenerator {
public:
    enum class FeedbackType : std::int64_t { success = 0, warning = 1, error = 2 };

    void notificationOccurred(FeedbackType type);
};

}  // namespace uikit
