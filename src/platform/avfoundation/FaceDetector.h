#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "graphics/Geometry.h"

namespace avfoundation {

// A face found in one picture, in that picture's own terms; the camera backend turns
// it into sensor space and the platform's angle conventions.
//
// Angles are seen in the picture as given (a camera picture is not mirrored: the
// person's own left is the picture's right):
// - rollAngle: how far the face is turned clockwise on the picture (y down). 30 means
//   the top of the head leans towards the picture's right, which is the person tilting
//   towards their own left shoulder; 330 leans towards the picture's left. Steps of 30.
// - yawAngle: 90 means the nose points at the picture's left edge, which is the person
//   looking to their own right; 270 points at the picture's right edge, the person
//   looking to their own left; 45 and 315 are the half turns; 0 is frontal.
// So a front camera held upright, whose sensor reports an upright face at roll 270,
// adds 270 to the roll: a tilt to the left gives 300 and a tilt to the right 240, and a
// look to the right gives yaw 45 or 90, to the left 270 or 315.
struct DetectedFace {
    graphics::CGRect bounds;          // normalised 0...1 in the picture given, origin top-left
    std::optional<double> rollAngle;  // degrees, 0 = upright in that picture, in {0, 30, 330}
    std::optional<double> yawAngle;   // degrees in {0, 45, 90, 270, 315}, none when unknown
};

// Finds the faces in camera frames. detect() may be called from any one thread at a
// time (the camera's frame queue); an implementation holds no state between frames
// that a caller can observe, so the same frame always gives the same faces.
//
//   std::vector<DetectedFace> faces = detector.detect(bgraFrame);
class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    virtual std::vector<DetectedFace> detect(const cv::Mat& frame) = 0;  // BGRA or grey
};

}  // namespace avfoundation
