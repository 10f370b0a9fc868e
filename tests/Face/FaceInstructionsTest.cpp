// The face instructions screen: texts by camera and by the host's table, the launch
// event, and proceeding to the capture screen.
#include <gtest/gtest.h>

#include "Face/FaceScreenFixture.h"
#include "Face/LMFrCameraFace.h"
#include "UI/LMInstructionsProceedButton.h"
#include "uikit/UILabel.h"

namespace {

using kavori::LMFaceInstructionsViewController;
using kavori::LMFaceViewController;

class FaceInstructionsTest : public kavori::testing::FaceScreenFixture {
protected:
    // The base set-up comes first because it installs the scripted cameras, the window and the
    // host; initialising the SDK follows on top of that.
    void SetUp() override {
        FaceScreenFixture::SetUp();
        initialize();
    }

    // Returns null if the screen on top is not the instructions screen, so callers assert on it
    // before use. The start helper has already advanced the clock by half a second to let the
    // presentation finish.
    std::shared_ptr<LMFaceInstructionsViewController> open(bool backCamera) {
        auto config = std::make_shared<kavori::LMFaceConfig>();
        config->setShouldShowInstructionsPage(true);
        config->setShouldUseBackCamera(backCamera);
        start(config);
        return std::dynamic_pointer_cast<LMFaceInstructionsViewController>(window->topViewController());
    }

    // A label without text reads as an empty string. The label is held weakly, so the caller keeps
    // its screen alive while reading.
    static std::string text(const std::weak_ptr<uikit::UILabel>& label) { return label.lock()->text().value_or(""); }
};

// The title, the two top tips and the button depend on the camera; the other three tips are the
// same for both.
TEST_F(FaceInstructionsTest, BuiltInTextsByCameraAndTheStoryboardsTips) {
    struct Row {
        bool back;
        const char *title, *top1, *top2, *proceed;
    };
    const Row rows[] = {
        {true, "Face Capture Tips", "Good lighting on face", "Hold phone upright", "Proceed to Face Capture"},
        {false, "Selfie Tips", "Good lighting on your face", "Hold phone in front of you", "Proceed to Take Selfie"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.back ? "back camera" : "front camera");
        auto tips = open(row.back);
        ASSERT_TRUE(tips);
        EXPECT_EQ(text(tips->titleLabel), row.title);
        EXPECT_EQ(text(tips->topTip1), row.top1);
        EXPECT_EQ(text(tips->topTip2), row.top2);
        EXPECT_EQ(text(tips->brightLightTip), "Avoid bright light behind you");
        EXPECT_EQ(text(tips->noGlassesTip), "Take off your glasses");
        EXPECT_EQ(text(tips->noHatTip), "Take off your hat or cap");
        auto button = tips->proceedButton.lock();
        EXPECT_EQ(button->title(uikit::UIControlState::normal), row.proceed);
        // Takes the screen down so that the next row presents from a bare host.
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceInstructionsTest, TheHostsTableReplacesOnlyTheTextsItNames) {
    // Written before the screen opens, because the texts are checked as they stand after its first
    // appearance.
    writeStrings(R"("faceInstructionsNoHat" = "No cap, please"; "faceInstructionsProceed" = "Go";)");
    auto tips = open(false);
    ASSERT_TRUE(tips);
    EXPECT_EQ(text(tips->noHatTip), "No cap, please");
    EXPECT_EQ(text(tips->noGlassesTip), "Take off your glasses");
    EXPECT_EQ(text(tips->titleLabel), "Selfie Tips");
    auto button = tips->proceedButton.lock();
    EXPECT_EQ(button->title(uikit::UIControlState::normal), "Go");
    // Only the normal state's title is set.
    button->setTitle("Wait", uikit::UIControlState::disabled);
    // Repeats the appearance step by hand, which sets the texts again; the title given to the
    // disabled state must survive it.
    tips->viewWillAppear(false);
    EXPECT_EQ(button->title(uikit::UIControlState::disabled), "Wait");
}

TEST_F(FaceInstructionsTest, EachAppearanceSendsOneLaunchEvent) {
    auto tips = open(false);
    ASSERT_TRUE(tips);
    // The first appearance came from opening the screen, so this call makes the second of the two
    // awaited events.
    tips->viewWillAppear(false);
    auto launched = awaitEvents("Face Instructions Launched", 2);
    // The wait ends at two or more events, so the exact count is checked separately.
    EXPECT_EQ(launched.size(), 2u);
    // Its own properties are none; the defaults of every event are there.
    EXPECT_FALSE(launched[0].count("Client ID"));
    EXPECT_TRUE(launched[0].count("distinct_id"));
    EXPECT_TRUE(events("Face Capture Launched").empty());
}

TEST_F(FaceInstructionsTest, ProceedHandsTheFlowToTheCaptureScreen) {
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "back camera" : "front camera");
        kavori::useFrontCamera = back;  // the opposite of what proceed must set
        auto tips = open(back);
        ASSERT_TRUE(tips);
        ASSERT_TRUE(tips->proceedButton.lock()->simulateTap());
        // Lets the transition finish before the top screen is looked up.
        advance(0.5);
        auto face = faceScreen();
        ASSERT_TRUE(face);
        // The capture screen is presented over the tips, not in their place, so closing it has to
        // take both down; the last check of the loop confirms that the host is bare again.
        EXPECT_EQ(face->presentingViewController(), tips);
        EXPECT_EQ(face->lmFaceConfig, tips->lmFaceConfig);
        EXPECT_EQ(face->instructionsVC.lock(), tips);
        EXPECT_EQ(face->isFrontCamera, !back);
        EXPECT_EQ(kavori::useFrontCamera.load(), !back);
        // The very completion: a close reaches this test's recorder.
        face->closeTapped();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].error->code, 3);
        // The recorder is shared by both passes, and the second again expects exactly one call.
        calls.clear();
        advance(0.5);
        EXPECT_EQ(host->presentedViewController(), nullptr);
    }
}

}  // namespace
