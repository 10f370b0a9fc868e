// The capture screen on the scripted back camera: taps on its buttons go through the
// camera view to saved files, the torch and the permission answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "Document/DocScreenFixture.h"
#include "UI/PortholeView.h"
#include "avfoundation/AVCaptureDevice.h"
#include "support/CameraViewTest.h"
#include "uikit/UIImageContentsOfFile.h"

namespace {

using avfoundation::AVAuthorizationStatus;
using foundation::Value;
using kavori::LMDocReviewViewController;

// Plays the user: a test sets the config and the camera's answers, calls start(), taps buttons by
// identifier and lets the flow settle. It then reads the outcome where the host would see it, in
// the recorded calls and the files in the documents folder, and in the state of the camera or
// torch. Captures need settle() before their calls and files are checked, while the torch is read
// straight after the tap. The permission tests reuse the same fixture with a table of answers.
class DocScriptedCameraTest : public kavori::testing::DocScreenFixture {
protected:
    void SetUp() override {
        DocScreenFixture::SetUp();
        initialize();
    }

    std::size_t savedFiles() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(documents.path())) count += entry.is_regular_file();
        return count;
    }

    // Looks up the top screen afresh at each call, so a name is sought on whichever screen is up
    // by then. False means that the element is missing, isn't a button or didn't take the tap.
    bool tapOnScreen(const char* element) {
        auto top = window->topViewController();
        auto button = std::dynamic_pointer_cast<uikit::UIButton>(top->view()->viewWithIdentifier(element));
        return button && button->simulateTap();
    }
};

TEST_F(DocScriptedCameraTest, ABurstOfCaptureTapsSavesOnePictureOfTheCaptureArea) {
    start();
    auto screen = capture();
    ASSERT_TRUE(screen);
    auto cam = camera();
    ASSERT_TRUE(cameraRunning(*cam));
    const double areaRatio = cam->middleViewWidth / cam->middleViewHeight;
    // The taps come with no settle() between them, so the later ones arrive before the test has
    // let the first capture finish. All three are taken, yet one call and one file must result.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tapOnScreen("capture"));
    settle();

    ASSERT_EQ(calls.size(), 1u);
    // The message after << is evaluated only when the assertion fails, which is when there is an
    // error to read.
    ASSERT_FALSE(calls[0].error) << calls[0].error->localizedDescription();
    ASSERT_TRUE(calls[0].result);
    const std::string* path = foundation::find(*calls[0].result, "imageUri")->string();
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), documents.path());
    EXPECT_EQ(savedFiles(), 1u);
    auto picture = uikit::UIImageContentsOfFile(*path);
    ASSERT_TRUE(picture);
    // The tolerance leaves room for rounding to whole pixels: an area of 335 x 209.375 at 1.44
    // pixels a point becomes 483 x 302, a ratio of 1.5993 against 1.6.
    EXPECT_NEAR(picture->size().width / picture->size().height, areaRatio, 0.01);
    EXPECT_EQ(capture(), screen);

    // Without review the screen stays up and takes further pictures, each reported.
    EXPECT_TRUE(tapOnScreen("capture"));
    settle();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(calls[1].result);
    EXPECT_NE(*foundation::find(*calls[1].result, "imageUri")->string(), *path);
    EXPECT_EQ(savedFiles(), 2u);

    // The user's close still ends the flow with error 3.
    EXPECT_TRUE(tapOnScreen("close"));
    settle();
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_TRUE(calls[2].error);
    EXPECT_EQ(calls[2].error->code, 3);
    EXPECT_EQ(savedFiles(), 2u);
}

TEST_F(DocScriptedCameraTest, TheReviewShowsTheSavedPictureAndTheCameraPausesBeneathIt) {
    config->setShouldShowReviewPage(true);
    start();
    auto screen = capture();
    auto cam = camera();
    ASSERT_TRUE(tapOnScreen("capture"));
    settle();
    auto review = top<LMDocReviewViewController>();
    ASSERT_TRUE(review);
    EXPECT_FALSE(cameraRunning(*cam));
    // Copied, because the path is still needed after the retake has closed this review.
    const std::string path = *foundation::find(*review->result, "imageUri")->string();
    auto saved = uikit::UIImageContentsOfFile(path);
    ASSERT_TRUE(saved && review->docImage);
    EXPECT_EQ(review->docImage->size(), saved->size());

    ASSERT_TRUE(tapOnScreen("retake"));
    settle();
    EXPECT_EQ(capture(), screen);
    EXPECT_TRUE(cameraRunning(*cam));
    EXPECT_FALSE(std::filesystem::exists(path)) << "a retaken picture is never the host's";
    ASSERT_TRUE(tapOnScreen("capture"));
    settle();
    ASSERT_TRUE(top<LMDocReviewViewController>());
    ASSERT_TRUE(tapOnScreen("continue"));
    settle();
    // Two pictures were taken but only the continued one is reported. The review is still on top
    // afterwards, so continuing doesn't dismiss it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].error);
    EXPECT_EQ(calls[0].result, top<LMDocReviewViewController>()->result);
    EXPECT_EQ(savedFiles(), 1u);
}

// The camera permission as the user may have answered it, from the camera views' table.
struct PermissionTable : kavori::testing::CameraViewTest {
    using CameraViewTest::PermissionCase;
    using CameraViewTest::permissionCases;
};

// The fixture already derives from a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DocPermissionTest : public DocScriptedCameraTest,
                          public ::testing::WithParamInterface<PermissionTable::PermissionCase> {};

TEST_P(DocPermissionTest, ARefusalEndsTheFlowOnceAndDismissesTheCaptureScreen) {
    const auto& c = GetParam();
    backend->setAuthorization(c.status, c.grantsWhenAsked);
    // With the instructions page beneath, a refusal has a screen to fall back to, which shows that
    // the capture screen alone was dismissed.
    config->setShouldShowInstructionsPage(true);
    start();
    ASSERT_TRUE(tapOnScreen("proceed"));
    settle();
    if (c.films) {
        EXPECT_TRUE(calls.empty());
        ASSERT_TRUE(capture());
        EXPECT_TRUE(cameraRunning(*camera()));
        return;
    }
    // The load and the appearance each check the permission; the host hears of it once,
    // and each refusal is sent as an event.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].error);
    EXPECT_EQ(calls[0].error->code, 4);
    EXPECT_EQ(calls[0].error->localizedDescription(), "User denied camera permission");
    EXPECT_TRUE(top<kavori::LMDocInstructionsViewController>());
    EXPECT_EQ(awaitEvents("Doc Capture Failed", 2).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, DocPermissionTest, ::testing::ValuesIn(PermissionTable::permissionCases()),
                         [](const ::testing::TestParamInfo<PermissionTable::PermissionCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // gtest accepts only ASCII letters, digits and underscores here,
                                 // so "a b" becomes "a_b". Names must also stay unique after this,
                                 // so table names can't differ in punctuation alone. The cast
                                 // matters because isalnum is undefined for negative values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST_F(DocScriptedCameraTest, TheFlashButtonSwitchesTheTorchOfTheBackCamera) {
    config->setShouldShowFlashButton(true);
    start();
    auto device = avfoundation::AVCaptureDevice::defaultDeviceWithMediaType(avfoundation::AVMediaTypeVideo);
    ASSERT_TRUE(device && device->hasTorch());
    EXPECT_FALSE(device->isTorchActive());
    ASSERT_TRUE(tapOnScreen("flash"));
    EXPECT_TRUE(device->isTorchActive());
    // The screen's own flag has to follow the device's torch in both directions.
    EXPECT_TRUE(capture()->isFlashOn);
    ASSERT_TRUE(tapOnScreen("flash"));
    EXPECT_FALSE(device->isTorchActive());
    EXPECT_FALSE(capture()->isFlashOn);
}

TEST_F(DocScriptedCameraTest, WithoutTheFlashSettingTheButtonTakesNoTap) {
    start();
    // The setting is left as the fixture has it, and the refused tap must also leave the torch
    // off.
    EXPECT_FALSE(tapOnScreen("flash"));
    auto device = avfoundation::AVCaptureDevice::defaultDeviceWithMediaType(avfoundation::AVMediaTypeVideo);
    EXPECT_FALSE(device->isTorchActive());
}

}  // namespace
