/*
 * Turns the outcomes of the face flow into named analytics events with a property dictionary, and
 * sends nothing itself. The launch, capture and liveness builders start from the common properties
 * of the configuration and add what their own outcome carries. The two finish builders look at the
 * success value first and the error second, and give no event when both are absent, so the caller
 * must test the answer before sending it.
 */
#include "Face/FaceAnalytics.h"

#include <cstdio>

namespace kavori {

namespace {

void addError(foundation::Dictionary& properties, const foundation::Error& error) {
    properties["Error Code"] = foundation::Value(static_cast<std::int64_t>(error.code));
    properties["Error Message"] = foundation::Value(error.localizedDescription());
}

// A missing key gives a null Value rather than no entry, so a completed event has the same four
// reply properties whatever the reply left out.
foundation::Value copied(const foundation::Dictionary& reply, const std::string& key) {
    const foundation::Value* v = foundation::find(reply, key);
    return v ? *v : foundation::Value();
}

}  // namespace

std::string FaceAnalytics::modeText(KavoriParams::LivenessMode mode) {
    // The switch has no default case, so a compiler can warn when a mode is added without a text.
    switch (mode) {
    case KavoriParams::LivenessMode::none: return "None";
    case KavoriParams::LivenessMode::textureLiveness: return "Texture Liveness";
    case KavoriParams::LivenessMode::textureAndGestureLiveness: return "Texture And Gesture Liveness";
    }
    return "Unknown";
}

foundation::Dictionary FaceAnalytics::commonProperties(const LMFaceConfig& config) {
    return {{"Client ID", config.clientID ? foundation::Value(*config.clientID) : foundation::Value()},
            {"Liveness Mode", modeText(config.livenessMode)}};
}

FaceAnalytics::Event FaceAnalytics::launched(const LMFaceConfig& config) {
    auto properties = commonProperties(config);
    properties["Show Instructions Page"] = config.showInstructionsPage;
    properties["Optimised Liveness"] = config.optimizeLivenessCall;
    return {"Face Capture Launched", std::move(properties)};
}

// Carries the client ID alone, without the liveness mode that the other events have.
FaceAnalytics::Event FaceAnalytics::dismissed(const LMFaceConfig& config) {
    return {"Face Capture Dismissed",
            {{"Client ID", config.clientID ? foundation::Value(*config.clientID) : foundation::Value()}}};
}

std::optional<FaceAnalytics::Event> FaceAnalytics::captureFinished(const LMFaceConfig& config,
                                                                   const std::optional<foundation::Error>& error,
                                                                   const std::optional<foundation::Dictionary>& result) {
    if (result) return Event{"Face Capture Completed", commonProperties(config)};
    if (!error) return std::nullopt;
    auto properties = commonProperties(config);
    addError(properties, *error);
    return Event{"Face Capture Failed", std::move(properties)};
}

std::optional<FaceAnalytics::Event> FaceAnalytics::livenessFinished(const LMFaceConfig& config,
                                                                    const std::optional<foundation::Error>& error,
                                                                    const std::optional<foundation::Dictionary>& reply,
                                                                    const std::optional<std::string>& timeTaken) {
    auto properties = commonProperties(config);
    if (reply) {
        properties["Request ID"] = copied(*reply, "requestId");
        properties["To Be Reviewed"] = copied(*reply, "to-be-reviewed");
        properties["Liveness Score"] = copied(*reply, "liveness-score");
        properties["Live"] = copied(*reply, "live");
        // Without a time text this property is left out, not set to null as a missing reply field
        // is.
        if (timeTaken) properties["Time - Liveness Call"] = *timeTaken;
        return Event{"Liveness Call Completed", std::move(properties)};
    }
    if (!error) return std::nullopt;
    // A failed call carries the error's code and text but no time, even when timeTaken was given.
    addError(properties, *error);
    return Event{"Liveness Call Failed", std::move(properties)};
}

std::string FaceAnalytics::timeText(double seconds) {
    char text[64];
    // The size argument bounds the write, so a huge value is cut to 63 characters instead of
    // running past the buffer.
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace kavori
