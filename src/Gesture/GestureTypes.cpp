/*
 * Converts raw numbers to gestures and sorts head angles into gestures by exact table lookup.
 */
#include "Gesture/GestureTypes.h"

#include <initializer_list>

namespace kavori {

namespace {

bool isOneOf(int value, std::initializer_list<int> values) {
    for (int v : values) {
        if (v == value) return true;
    }
    return false;
}

}  // namespace

std::optional<GestureTypes> gestureFromRawValue(std::int64_t raw) {
    // Checked before the cast; this relies on none staying the highest value and on the values
    // having no gaps.
    if (raw < 0 || raw > static_cast<std::int64_t>(GestureTypes::none)) return std::nullopt;
    return static_cast<GestureTypes>(raw);
}

GestureTypes classifyGesture(int yaw, int roll) {
    // Tested in this order; the first that holds wins.
    if (yaw == 0 && roll == 270) return GestureTypes::lookStraight;
    if (isOneOf(roll, {210, 240}) && isOneOf(yaw, {0, 45, 90})) return GestureTypes::tiltRight;
    if (isOneOf(roll, {300, 330}) && isOneOf(yaw, {0, 270, 315})) return GestureTypes::tiltLeft;
    // Yaw 0 at this roll was taken by lookStraight, and the tilts use other rolls, so no pair fits
    // two gestures.
    if (roll == 270 && isOneOf(yaw, {45, 90})) return GestureTypes::lookRight;
    if (roll == 270 && isOneOf(yaw, {270, 315})) return GestureTypes::lookLeft;
    return GestureTypes::none;
}

}  // namespace kavori
