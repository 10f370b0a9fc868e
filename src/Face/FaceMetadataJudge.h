#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "graphics/Geometry.h"

namespace kavori {

// The per-frame verdict of the face camera views, apart from any view: what one
// face-metadata callback means for the face box and for the screen. LMFrCameraParent
// gathers its state, calls judge() on the main queue and carries out the answer.
// Pure; any thread.
//
//   FaceMetadataJudge::State state{...};
//   auto answer = FaceMetadataJudge::judge(state, {objects.size(), isFace, convert});
//   if (answer.report) screen->faceDetectionResultIfNeeded(answer.report->faceDetected, ...);
class FaceMetadataJudge {
public:
    // A face as the preview layer shows it: bounds in layer points, angles in degrees.
    struct Face {
        graphics::CGRect bounds;
        std::optional<double> rollAngle;
        std::optional<double> yawAngle;
    };

    // What the view knows when a callback is judged.
    struct State {
        bool hideFaceBox = false;
        bool hasPreviewLayer = true;
        bool shouldAllowMultipleFaces = true;
        bool isTextureLiveness = true;
        graphics::CGRect areaOfInterest;
        graphics::CGPoint boundsOrigin;   // the view's bounds origin
        graphics::CGPoint originOffset;   // (originXOffset, originYOffset)
        graphics::CGFloat screenShorterSide = 0;
        graphics::CGFloat minimumFaceFramePercentage = 25;
        graphics::CGFloat maximumFaceFramePercentage = 55;
    };

    // One callback's objects: how many, whether the first is a face, and the first
    // converted through the preview layer (asked only when the steps reach it; none
    // when it does not convert).
    struct Metadata {
        std::size_t objectCount = 0;
        bool firstIsFace = false;
        std::function<std::optional<Face>()> convertFirst;
    };

    struct Verdict {
        bool faceDetected = false;
        bool isFaceTooBig = false;
        bool isCorrectOrientation = true;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    struct Angles {
        double roll = 0;
        double yaw = 0;
        friend bool operator==(const Angles&, const Angles&) = default;
    };

    // What to do, in this order: clear the face box (zero frame, latestFaceFrame zero),
    // or move it onto faceBoxFrame (latestFaceFrame follows); call
    // showMultipleFacesErrorIfNeeded(); call faceAnglesDetected(); report the verdict.
    struct Answer {
        bool clearFaceBox = false;
        std::optional<graphics::CGRect> faceBoxFrame;
        bool showMultipleFacesError = false;
        std::optional<Angles> angles;
        std::optional<Verdict> report;
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    // A face whose roll or yaw is there but is no angle (isAngle) is no report to judge:
    // the answer is to do nothing.
    static Answer judge(const State& state, const Metadata& metadata);

    // Whether a reported angle is one: a finite number of degrees in 0...360 (excluded).
    static bool isAngle(double degrees);

    // A face tilted outside 240...300 degrees of roll is held at a wrong angle.
    static constexpr double kMinimumUprightRoll = 240;
    static constexpr double kMaximumUprightRoll = 300;
    // How far a face may stick out of the area of interest and still be judged for size.
    static constexpr graphics::CGFloat kAreaOfInterestMargin = 30;
};

}  // namespace kavori
