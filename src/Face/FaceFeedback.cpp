/*
 * Maps one detection result and the camera choice to what the capture screen shows, and keeps no
 * state. A verdict names a guidance, and the guidance gives the localisation key under which the
 * screen looks up its text.
 */
#include "Face/FaceFeedback.h"

namespace kavori {

FaceFeedback::Verdict FaceFeedback::forDetection(bool faceDetected, bool faceTooBig, bool correctOrientation) {
    // The first failing check wins: a big face seen while the phone is held wrongly gives
    // wrongOrientation, not moveAway.
    if (!correctOrientation) return {false, Guidance::wrongOrientation, Rim::failure};
    if (faceTooBig) return {false, Guidance::moveAway, Rim::failure};
    if (!faceDetected) return {false, Guidance::faceNotFound, Rim::failure};
    return {true, Guidance::faceFound, Rim::good};
}

const char* FaceFeedback::key(Guidance guidance) {
    switch (guidance) {
    case Guidance::faceFound: return "faceCaptureFaceFound";
    case Guidance::moveAway: return "faceCaptureMoveAway";
    case Guidance::faceNotFound: return "faceCaptureFaceNotFound";
    case Guidance::wrongOrientation: return "faceCaptureWrongOrientation";
    }
    return "faceCaptureFaceNotFound";
}

std::string FaceFeedback::placeFaceText(bool frontCamera) {
    return frontCamera ? "Place your face inside the circle" : "Place face inside the circle";
}

std::string FaceFeedback::moveFartherText(bool frontCamera) {
    return frontCamera ? "Please move away from the screen" : "Face too close to the screen";
}

std::string FaceFeedback::titleText(bool shouldUseBackCamera, bool shouldShowCameraSwitch) {
    return shouldUseBackCamera || shouldShowCameraSwitch ? "Face Capture" : "Selfie Capture";
}

// A frame at (0, 0) of 300 by 300 with an inset of 20 gives (10, 10) and 280 by 280.
graphics::CGRect FaceFeedback::areaOfInterest(graphics::CGRect f, graphics::CGFloat i) {
    return {f.origin.x + i - 10, f.origin.y + i - 10, f.size.width - 2 * i + 20, f.size.height - 2 * i + 20};
}

}  // namespace kavori
