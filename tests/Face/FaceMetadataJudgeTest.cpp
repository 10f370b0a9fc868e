/*
 * Checks, case by case, how one camera metadata report is turned into an answer: clear or move the
 * face box, pass on angles, report a verdict, or do nothing. Each row starts from the same phone
 * state, changes what its case needs, and is run by one parameterised test that compares the
 * answer field by field. The conversion of the face to screen coordinates is a callback, so the
 * test can also see whether the judge asked for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Face/FaceMetadataJudge.h"

using kavori::FaceMetadataJudge;
using graphics::CGRect;

namespace {

using Verdict = FaceMetadataJudge::Verdict;
using Answer = FaceMetadataJudge::Answer;
using Face = FaceMetadataJudge::Face;

// A 375-point-wide phone: faces count from above 93.75 points (25 %) to below 206.25
// (55 %); the area of interest is (50, 100, 275, 275), grown by 30 to (20, 70, 335, 335).
FaceMetadataJudge::State phone() {
    // Fields not set here keep their defaults, and the rows rely on them: texture liveness on,
    // several faces allowed, a preview layer present and the face box shown. Rows that need
    // otherwise switch them in their edit.
    FaceMetadataJudge::State s;
    s.areaOfInterest = {50, 100, 275, 275};
    s.screenShorterSide = 375;
    return s;
}

// The default roll of 270 lies in the middle of the upright range, 240 to 300, so a row that names
// no angles is about position or size alone.
Face face(CGRect bounds, std::optional<double> roll = 270, std::optional<double> yaw = 0) {
    return {bounds, roll, yaw};
}

// Accepted on every count: both sides are 150, between 93.75 and 206.25, and it spans 100 to 250
// across and 150 to 300 down, inside the ungrown area.
constexpr CGRect kGoodFace{100, 150, 150, 150};

// A face that is kept: the box moves to the frame. Angles are left empty unless given, as for a
// wrong roll or when one of the two is missing.
Answer moved(CGRect frame, Verdict verdict, std::optional<FaceMetadataJudge::Angles> angles = std::nullopt) {
    Answer a;
    a.faceBoxFrame = frame;
    a.angles = angles;
    a.report = verdict;
    return a;
}
// The box is removed. An empty verdict means that the feedback is left alone as well, as when the
// face box is hidden.
Answer cleared(std::optional<Verdict> verdict) {
    Answer a;
    a.clearFaceBox = true;
    a.report = verdict;
    return a;
}
const Verdict kNoFace{false, false, true};
// Too big still counts as detected, although the box is cleared; this sets it apart from no face.
const Verdict kTooBig{true, true, true};

struct Row {
    std::string name;
    FaceMetadataJudge::State state;
    std::size_t objectCount;
    bool firstIsFace;
    // What the callback returns; empty stands for a face that cannot be converted.
    std::optional<Face> converted;
    Answer expected;
};

// The edit is applied to a fresh phone state, so a row shows only its own difference. It is a
// plain function pointer, so the lambdas passed in cannot capture anything. The name also becomes
// the test's name, so it must be unique and made of letters, digits or underscores.
Row row(std::string name, std::optional<Face> converted, Answer expected,
        void (*edit)(FaceMetadataJudge::State&) = nullptr, std::size_t count = 1, bool isFace = true) {
    auto s = phone();
    if (edit) edit(s);
    return {std::move(name), s, count, isFace, converted, std::move(expected)};
}

// A failing row is named, not dumped as bytes.
void PrintTo(const Row& r, std::ostream* out) { *out << r.name; }

class FaceMetadataJudgeTest : public ::testing::TestWithParam<Row> {};

TEST_P(FaceMetadataJudgeTest, Judges) {
    const Row& r = GetParam();
    bool converted = false;
    // The callback notes that it was called and refers to locals of this test, so the metadata
    // must not outlive it.
    FaceMetadataJudge::Metadata metadata{r.objectCount, r.firstIsFace, [&] {
                                             converted = true;
                                             return r.converted;
                                         }};
    const Answer answer = FaceMetadataJudge::judge(r.state, metadata);
    EXPECT_EQ(answer.clearFaceBox, r.expected.clearFaceBox);
    EXPECT_EQ(answer.faceBoxFrame, r.expected.faceBoxFrame);
    EXPECT_EQ(answer.showMultipleFacesError, r.expected.showMultipleFacesError);
    EXPECT_EQ(answer.angles, r.expected.angles);
    // Stops here on a mismatch, since the lines below dereference both reports.
    ASSERT_EQ(answer.report.has_value(), r.expected.report.has_value());
    if (answer.report) {
        EXPECT_EQ(answer.report->faceDetected, r.expected.report->faceDetected);
        EXPECT_EQ(answer.report->isFaceTooBig, r.expected.report->isFaceTooBig);
        EXPECT_EQ(answer.report->isCorrectOrientation, r.expected.report->isCorrectOrientation);
    }
    // The conversion through the preview layer is only made for a single judged face.
    if (r.state.hideFaceBox || !r.state.hasPreviewLayer || r.objectCount == 0 || !r.firstIsFace) {
        EXPECT_FALSE(converted);
    }
}

// Both size limits are exclusive: a side of exactly 93.75 is too small and one of 206.25 too big.
// Too small wins when the sides disagree, so 250 by 90 is no face. A 65 percent maximum raises the
// limit to 243.75, which lets 230 through. The grown area matters only for faces that are too big
// under texture liveness: (25, 75, 300, 300) leaves the inner area but fits the grown one.
// Orientation is judged only when roll and yaw are both present, so a lone roll of 90 passes as
// upright.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceMetadataJudgeTest,
    ::testing::Values(
        row("HiddenFaceBoxOnlyClears", face(kGoodFace), cleared(std::nullopt),
            [](auto& s) { s.hideFaceBox = true; }),
        row("NoPreviewLayerReportsNothing", face(kGoodFace), Answer{},
            [](auto& s) { s.hasPreviewLayer = false; }),
        row("NoObjectsIsNoFace", std::nullopt, cleared(kNoFace), nullptr, 0),
        row("FirstObjectNotAFaceReportsNothing", face(kGoodFace), Answer{}, nullptr, 1, false),
        row("TwoFacesRefusedCallTheMultipleFacesHook", face(kGoodFace),
            [] { Answer a; a.showMultipleFacesError = true; return a; }(),
            [](auto& s) { s.shouldAllowMultipleFaces = false; }, 2),
        row("TwoFacesAllowedJudgeTheFirst", face(kGoodFace),
            moved(kGoodFace, {true, false, true}, FaceMetadataJudge::Angles{270, 0}), nullptr, 2),
        row("UnconvertibleFaceReportsNothing", std::nullopt, Answer{}),
        row("OutsideTheGrownAreaIsNoFace", face({10, 150, 150, 150}), cleared(kNoFace)),
        row("InGrownAreaOnlyAndTooBigIsTooBig", face({25, 75, 300, 300}), cleared(kTooBig)),
        row("InGrownAreaOnlyAndFittingIsNoFace", face({25, 150, 150, 150}), cleared(kNoFace)),
        row("InGrownAreaOnlyTooBigWithoutTextureIsNoFace", face({25, 75, 300, 300}), cleared(kNoFace),
            [](auto& s) { s.isTextureLiveness = false; }),
        row("ExactlyTheMinimumIsNoFace", face({100, 150, 93.75, 150}), cleared(kNoFace)),
        row("JustAboveTheMinimumIsAFace", face({100, 150, 94, 94}),
            moved({100, 150, 94, 94}, {true, false, true}, FaceMetadataJudge::Angles{270, 0})),
        row("ExactlyTheMaximumIsTooBig", face({100, 150, 150, 206.25}), cleared(kTooBig)),
        row("TooWideButNotTooTallIsTooBig", face({60, 110, 210, 150}), cleared(kTooBig)),
        row("TooShortButNotTooNarrowIsNoFace", face({100, 150, 150, 90}), cleared(kNoFace)),
        row("TooSmallOnOneSideAndTooBigOnTheOtherIsNoFace", face({60, 150, 250, 90}), cleared(kNoFace)),
        row("TooBigWithoutTextureLivenessIsAcceptedInTheArea", face({60, 110, 250, 250}),
            moved({60, 110, 250, 250}, {true, false, true}, FaceMetadataJudge::Angles{270, 0}),
            [](auto& s) { s.isTextureLiveness = false; }),
        row("MaximumOf65Percent", face({60, 110, 230, 230}),
            moved({60, 110, 230, 230}, {true, false, true}, FaceMetadataJudge::Angles{270, 0}),
            [](auto& s) { s.maximumFaceFramePercentage = 65; }),
        row("Roll240IsUpright", face(kGoodFace, 240, 45),
            moved(kGoodFace, {true, false, true}, FaceMetadataJudge::Angles{240, 45})),
        row("Roll300IsUpright", face(kGoodFace, 300, 315),
            moved(kGoodFace, {true, false, true}, FaceMetadataJudge::Angles{300, 315})),
        row("RollBelow240IsWrong", face(kGoodFace, 210, 0), moved(kGoodFace, {true, false, false})),
        row("RollAbove300IsWrong", face(kGoodFace, 330, 0), moved(kGoodFace, {true, false, false})),
        row("NoAnglesIsUpright", face(kGoodFace, std::nullopt, std::nullopt), moved(kGoodFace, {true, false, true})),
        row("RollWithoutYawIsUprightWithoutAngles", face(kGoodFace, 90, std::nullopt),
            moved(kGoodFace, {true, false, true})),
        // A roll or yaw that is no angle makes the report one to ignore: nothing is done.
        row("NaNRollIsIgnored", face(kGoodFace, std::nan(""), 0), Answer{}),
        row("NaNYawIsIgnored", face(kGoodFace, 270, std::nan("")), Answer{}),
        row("InfiniteRollIsIgnored", face(kGoodFace, INFINITY, 0), Answer{}),
        row("HugeYawIsIgnored", face(kGoodFace, 270, 1e300), Answer{}),
        row("NegativeRollIsIgnored", face(kGoodFace, -90, 0), Answer{}),
        row("AFullTurnOfYawIsIgnored", face(kGoodFace, 270, 360), Answer{}),
        row("NaNRollOfAFaceTooBigIsIgnored", face({25, 75, 300, 300}, std::nan(""), 0), Answer{}),
        row("NaNYawWithoutRollIsIgnored", face(kGoodFace, std::nullopt, std::nan("")), Answer{}),
        row("OffsetsMoveTheFace", face({60, 110, 150, 150}),
            moved({100, 150, 150, 150}, {true, false, true}, FaceMetadataJudge::Angles{270, 0}),
            [](auto& s) { s.originOffset = {40, 40}; }),
        row("OffsetsCanPushTheFaceOut", face(kGoodFace), cleared(kNoFace),
            [](auto& s) { s.originOffset = {40, 40}; s.boundsOrigin = {100, 0}; })),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
