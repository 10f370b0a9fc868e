#pragma once

#include <optional>
#include <string>

#include "Core/LMFaceConfig.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace kavori {

// The analytics events of the face flow, built as values: which event a report makes
// and with which properties. The screen sends them with LMMixpanelManager::track.
// Plain functions. Any thread.
class FaceAnalytics {
public:
    struct Event {
        std::string name;
        foundation::Dictionary properties;
    };

    // "None", "Texture Liveness", "Texture And Gesture Liveness"; "Unknown" for a raw
    // value outside the three (the setter stores integers unchecked).
    static std::string modeText(KavoriParams::LivenessMode mode);
    // "Client ID" (null without one) and "Liveness Mode": what every event starts from.
    static foundation::Dictionary commonProperties(const LMFaceConfig& config);

    // "Face Capture Launched", "Face Capture Dismissed".
    static Event launched(const LMFaceConfig& config);
    static Event dismissed(const LMFaceConfig& config);

    // The dictionary decides first: present, "Face Capture Completed"; else an error,
    // "Face Capture Failed" with its code and text; neither, no event.
    static std::optional<Event> captureFinished(const LMFaceConfig& config, const std::optional<foundation::Error>& error,
                                                const std::optional<foundation::Dictionary>& result);
    // A reply: "Liveness Call Completed" with the reply's fields (null when missing) and
    // the time text when given; else an error: "Liveness Call Failed"; neither, no event.
    static std::optional<Event> livenessFinished(const LMFaceConfig& config,
                                                 const std::optional<foundation::Error>& error,
                                                 const std::optional<foundation::Dictionary>& reply,
                                                 const std::optional<std::string>& timeTaken = std::nullopt);

    // Seconds as "%.3f": 1.23456 gives "1.235", 0.5 gives "0.500".
    static std::string timeText(double seconds);
};

}  // namespace kavori
