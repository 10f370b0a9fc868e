/*
 * Checks the defaults of the two configuration classes and that each setter reaches its field.
 * Every test builds its own objects, so the tests need no order among themselves. Optional texts
 * are tested for presence apart from content, since an empty text counts as given.
 */
#include <gtest/gtest.h>

#include "Core/LMDocConfig.h"
#include "Core/LMFaceConfig.h"

using kavori::KavoriParams;
using kavori::LMDocConfig;
using kavori::LMFaceConfig;

namespace {

TEST(LMDocConfigTest, DefaultsAndSettersMapToTheirFields) {
    LMDocConfig c;
    EXPECT_EQ(c.documentType, KavoriParams::DocumentType::card);
    EXPECT_EQ(c.aspectRatio, 0.625);
    EXPECT_TRUE(c.addPadding);
    EXPECT_FALSE(c.showFlashButton || c.showReviewPage || c.showInstructionsPage);
    // Each operand is an optional's presence, so one text already set, even an empty one, would
    // fail this.
    EXPECT_FALSE(c.capturePageTitleText || c.capturePageDescriptionText || c.reviewPageTitleText ||
                 c.reviewPageDescriptionText || c.capturePageSubText);
    EXPECT_EQ(c.getAspectRatio(), 0.625);

    c.setDocCaptureTitle("T");
    c.setDocCaptureDescription("D");
    c.setDocReviewTitle("RT");
    c.setDocReviewDescription("");
    c.setDocCaptureSubText("S");
    c.setShouldShowReviewPage(true);
    c.setShouldShowInstructionsPage(true);
    c.setShouldShowFlashButton(true);
    c.setShouldAddPadding(false);
    EXPECT_EQ(c.capturePageTitleText, "T");
    EXPECT_EQ(c.capturePageDescriptionText, "D");
    EXPECT_EQ(c.reviewPageTitleText, "RT");
    EXPECT_EQ(c.reviewPageDescriptionText, "") << "the empty text is present";
    EXPECT_EQ(c.capturePageSubText, "S");
    EXPECT_TRUE(c.showReviewPage && c.showInstructionsPage && c.showFlashButton);
    EXPECT_FALSE(c.addPadding);
}

TEST(LMDocConfigTest, AspectRatioFollowsTheDocumentType) {
    const std::pair<std::int64_t, double> rows[] = {{0, 0.625}, {1, 1.4}, {2, 0.68}, {3, 2.0}, {9, 2.0}};
    for (const auto& [raw, ratio] : rows) {
        LMDocConfig c;
        // Set beforehand so that the result shows whether the type brings its own ratio: types 0,
        // 1 and 2 give 0.625, 1.4 and 0.68, while 3 and 9 leave this 2.0 in force.
        c.setAspectRatio(2.0);
        c.setDocumentType(raw);
        EXPECT_EQ(c.getAspectRatio(), ratio) << raw;
    }
}

TEST(LMFaceConfigTest, DefaultsAndSettersMapToTheirFields) {
    LMFaceConfig c;
    EXPECT_EQ(c.livenessMode, KavoriParams::LivenessMode::textureLiveness);
    EXPECT_FALSE(c.showInstructionsPage || c.optimizeLivenessCall || c.shouldUseBackCamera ||
                 c.shouldShowCameraSwitch || c.shouldReturnFullImageUri);
    EXPECT_FALSE(c.livenessHeaders || c.livenessParameters || c.clientID);

    c.setClientID("");
    EXPECT_EQ(c.clientID, "") << "the empty client identifier is stored as present";
    c.setShouldShowCameraSwitchButton(true);
    EXPECT_TRUE(c.shouldShowCameraSwitch);
    c.setLivenessAPIParameters({{"threshold", foundation::Value(0.5)}});
    c.setLivenessAPIHeaders({{"X-Trace", "1"}});
    // at() throws if the key is absent, which fails the test instead of inserting an empty entry.
    EXPECT_EQ(c.livenessParameters->at("threshold"), foundation::Value(0.5));
    EXPECT_EQ(c.livenessHeaders->at("X-Trace"), "1");
    c.setLivenessMode(7);
    EXPECT_EQ(KavoriParams::rawValue(c.livenessMode), 7) << "the raw setter stores any integer";
    // The enumeration overload must replace the 7 left by the raw setter, a value that matches no
    // listed mode.
    c.setLivenessMode(KavoriParams::LivenessMode::none);
    EXPECT_EQ(c.livenessMode, KavoriParams::LivenessMode::none);
    c.setShouldOptimizeLivenessCall(true);
    c.setShouldShowInstructionsPage(true);
    c.setShouldReturnFullImageUri(true);
    c.setShouldUseBackCamera(true);
    EXPECT_TRUE(c.optimizeLivenessCall && c.showInstructionsPage && c.shouldReturnFullImageUri && c.shouldUseBackCamera);
}

}  // namespace
