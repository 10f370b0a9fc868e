/*
 * Judges one metadata callback through a chain of early returns, so the order of the checks
 * decides which answer wins. View state and object count come first; then the converted face is
 * shifted by the view's offsets and tested for place, size and tilt. An empty answer leaves the
 * screen as it is, while clearedNoFace() removes the box and also reports that no face was seen.
 */
#include "Face/FaceMetadataJudge.h"

#include <cmath>

namespace kavori {

namespace {

FaceMetadataJudge::Answer clearedNoFace() {
    FaceMetadataJudge::Answer answer;
    answer.clearFaceBox = true;
    answer.report = FaceMetadataJudge::Verdict{false, false, true};
    return answer;
}

}  // namespace

FaceMetadataJudge::Answer FaceMetadataJudge::judge(const State& state, const Metadata& metadata) {
    Answer answer;
    if (state.hideFaceBox) {
        answer.clearFaceBox = true;
        return answer;
    }
    if (!state.hasPreviewLayer) return answer;
    if (metadata.objectCount == 0) return clearedNoFace();
    if (!metadata.firstIsFace) return answer;
    if (metadata.objectCount > 1 && !state.shouldAllowMultipleFaces) {
        answer.showMultipleFacesError = true;
        return answer;
    }

    // Calling an empty std::function throws, so a missing converter counts as a face that does not
    // convert.
    const std::optional<Face> face = metadata.convertFirst ? metadata.convertFirst() : std::nullopt;
    if (!face) return answer;
    const auto notAnAngle = [](const std::optional<double>& angle) { return angle && !isAngle(*angle); };
    if (notAnAngle(face->rollAngle) || notAnAngle(face->yawAngle)) return answer;
    const graphics::CGRect rect = face->bounds.offsetBy(state.boundsOrigin.x + state.originOffset.x,
                                                        state.boundsOrigin.y + state.originOffset.y);

    const graphics::CGRect& area = state.areaOfInterest;
    // An area at (10, 10) of 280 by 280 grows to (-20, -20) and 340 by 340.
    const graphics::CGRect grown{area.origin.x - kAreaOfInterestMargin, area.origin.y - kAreaOfInterestMargin,
                                 area.size.width + 2 * kAreaOfInterestMargin,
                                 area.size.height + 2 * kAreaOfInterestMargin};
    if (!grown.contains(rect)) return clearedNoFace();

    const graphics::CGFloat m = state.screenShorterSide;
    const graphics::CGFloat maximum = m * state.maximumFaceFramePercentage / 100;
    const graphics::CGFloat minimum = m * state.minimumFaceFramePercentage / 100;
    // With a shorter side of 400 and the default percentages, both face sides must stay under 220
    // points here and be over 100 on the next line.
    const bool fits = rect.height() < maximum && rect.width() < maximum;
    if (rect.height() <= minimum || rect.width() <= minimum) return clearedNoFace();
    if (!fits && state.isTextureLiveness) {
        answer.clearFaceBox = true;
        answer.report = Verdict{true, true, true};
        return answer;
    }
    // The margin served only the size checks; a face of acceptable size must lie inside the area
    // itself.
    if (!area.contains(rect)) return clearedNoFace();

    answer.faceBoxFrame = rect;
    // Tilt cannot be tested without both angles, so such a face counts as upright and no angles
    // are passed on.
    if (!face->rollAngle || !face->yawAngle) {
        answer.report = Verdict{true, false, true};
    } else if (*face->rollAngle < kMinimumUprightRoll || *face->rollAngle > kMaximumUprightRoll) {
        answer.report = Verdict{true, false, false};
    } else {
        answer.angles = Angles{*face->rollAngle, *face->yawAngle};
        answer.report = Verdict{true, false, true};
    }
    return answer;
}

bool FaceMetadataJudge::isAngle(double degrees) { return std::isfinite(degrees) && degrees >= 0 && degrees < 360; }

}  // namespace kavori
