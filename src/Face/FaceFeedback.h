#pragma once

#include <string>

#include "graphics/Geometry.h"

namespace kavori {

// What the face capture screen shows for one detection result, and the built-in texts
// that depend on the camera in use. Plain functions, no views: the screen looks the
// texts up and paints what these say. Any thread.
//
//   auto verdict = FaceFeedback::forDetection(true, false, true);   // enabled, "Capture Now", green
class FaceFeedback {
public:
    enum class Guidance { faceFound, moveAway, faceNotFound, wrongOrientation };
    enum class Rim { good, failure };

    struct Verdict {
        bool captureEnabled;
        Guidance guidance;
        Rim rim;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    // The feedback table: orientation first, then a too-big face, then whether one is seen.
    static Verdict forDetection(bool faceDetected, bool faceTooBig, bool correctOrientation);

    // The localisation key of a guidance line.
    static const char* key(Guidance guidance);

    // Built-in wordings that differ by camera.
    static std::string placeFaceText(bool frontCamera);
    static std::string moveFartherText(bool frontCamera);
    // "Selfie Capture" only for the front camera without a switch button.
    static std::string titleText(bool shouldUseBackCamera, bool shouldShowCameraSwitch);

    // The porthole's hole grown by 10 points on every side, in the porthole's superview.
    static graphics::CGRect areaOfInterest(graphics::CGRect portholeFrame, graphics::CGFloat inset);
};

}  // namespace kavori
