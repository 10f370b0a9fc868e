#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"

namespace uikit {

// Records what the phone would make felt or heard: haptic notification feedback and
// system sounds (the vibration is sound 4095), each with the main run loop's time.
// Tests and the sample host read the record; nothing is played on this machine.
// Any thread.
class FeedbackEngine {
public:
    enum class Kind { hapticSuccess, hapticWarning, hapticError, systemSound };
    struct Event {
        Kind kind;
        std::uint32_t soundId = 0;  // for systemSound
        foundation::Duration time{};
        friend bool operator==(const Event&, const Event&) = default;
    };

    static FeedbackEngine& shared();

    void record(Kind kind, std::uint32_t soundId = 0);
    std::vector<Event> events() const;
    void clear();

private:
    FeedbackEngine() = default;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace uikit
