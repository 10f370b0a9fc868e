#pragma once

#include <optional>

#include <KavoriSDK/Gesture/GestureTypes.h>

#include "avfoundation/ScriptedCaptureBackend.h"

// A face in the middle of the scripted camera's picture, inside the gesture screen's
// circle and large enough to count, held the way a gesture asks: rolls as seen in the
// upright picture, yaws in the platform's steps. Straight ahead without a gesture.
// Shared by the sample host and the gesture tests, which act the user on the camera.
inline avfoundation::ScriptedFace faceShowing(std::optional<kavori::GestureTypes> gesture = std::nullopt) {
    using kavori::GestureTypes;
    avfoundation::ScriptedFace face{{0.22, 0.30, 0.56, 0.34}, 0.0, 0.0};
    if (!gesture) return face;
    switch (*gesture) {
    case GestureTypes::lookLeft: face.yaw = 315.0; break;
    case GestureTypes::lookRight: face.yaw = 45.0; break;
    case GestureTypes::tiltLeft: face.roll = 30.0; break;
    case GestureTypes::tiltRight: face.roll = 330.0; break;
    case GestureTypes::lookStraight: break;
    case GestureTypes::none:  // reported as roll 240 with yaw 270: no gesture
        face.roll = 330.0;
        face.yaw = 270.0;
        break;
    }
    return face;
}
