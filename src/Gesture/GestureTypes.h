#pragma once

#include <cstdint>
#include <optional>

namespace kavori {

// The head gestures of the gesture liveness check, compared by raw value. Only
// lookLeft to tiltRight are ever asked for; lookStraight and none come only out of
// the classification.
enum class GestureTypes : std::int64_t {
    lookLeft = 0,
    lookRight = 1,
    tiltLeft = 2,
    tiltRight = 3,
    lookStraight = 4,
    none = 5,
};

// The gesture of a raw value, or nothing outside 0-5.
std::optional<GestureTypes> gestureFromRawValue(std::int64_t raw);

// The gesture that a face's yaw and roll show, in whole degrees as the camera view
// delivers them (truncated). Only the exact angles of the table match: no ranges and
// no tolerance, so 269 degrees of roll is no gesture at all. Note the argument
// order: yaw first.
GestureTypes classifyGesture(int yaw, int roll);

}  // namespace kavori
