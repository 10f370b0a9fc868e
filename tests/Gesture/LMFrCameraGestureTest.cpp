// The gesture camera view on the scripted front camera: its overlay, outputs and
// preview, the frame intake, the face image, and gestures judged from the roll and yaw
// the camera reports.
#include <gtest/gtest.h>

#include <cmath>

#include "Gesture/GestureScreenFixture.h"
#include "avfoundation/AVCaptureVideoDataOutput.h"

namespace {

using kavori::GestureTypes;
using kavori::testing::faceShowing;

class LMFrCameraGestureTest : public kavori::testing::GestureScreenFixture {
public:
    // Both flags have to agree: the screen must accept reports and the camera must judge angles. A
    // success or a failure turns this off until the next countdown or attempt.
    bool listening() const { return !screen->pauseDetection && camera()->livenessInProgress; }

    // The user looks straight until the screen asks for a gesture.
    void reachFirstGesture() {
        // The second covers the wait after appearing, during which reports are dropped; the frames
        // after it carry the face that starts the questions.
        show();
        advance(1.0);
        advanceFrames(2);
        ASSERT_TRUE(screen->gestureAsked) << "a filmed face asks the first gesture";
    }

    // The user performs the gesture for a few frames, then looks straight again.
    void performOnCamera(GestureTypes gesture) {
        // Going back to a straight face matters because the scripted camera keeps showing its last
        // scene. Looking straight counts neither as a success nor as a failure, so the frames that
        // follow change nothing.
        film({faceShowing(gesture)});
        advanceFrames(3);
        film({faceShowing()});
    }
};

TEST_F(LMFrCameraGestureTest, TheOverlayAndOutputsAreSetForGestures) {
    show();
    auto cam = camera();
    ASSERT_TRUE(cam->faceFrameView);
    EXPECT_EQ(cam->faceFrameView->superview(), cam);
    EXPECT_EQ(cam->faceFrameView->layer()->borderColor, graphics::UIColor::clear());
    EXPECT_EQ(cam->faceFrameView->layer()->borderWidth, 2.0);
    EXPECT_EQ(cam->originXOffset, 40);
    EXPECT_EQ(cam->originYOffset, 40);
    EXPECT_FALSE(cam->shouldAllowMultipleFaces);
    EXPECT_FALSE(cam->isTextureLiveness);
    // Recognises the face box by its border width of 2. A second setup that left the old box in
    // place would make this count 2.
    const auto faceBoxes = std::count_if(cam->subviews().begin(), cam->subviews().end(),
                                         [&](const auto& v) { return v->layer()->borderWidth == 2.0; });
    EXPECT_EQ(faceBoxes, 1) << "setting the overlay up again replaces the face box";

    const auto& output = cam->videoDataOutput;
    EXPECT_TRUE(output->alwaysDiscardsLateVideoFrames());
    EXPECT_EQ(output->videoSettings(),
              (foundation::Dictionary{{avfoundation::kCVPixelBufferPixelFormatTypeKey,
                                       static_cast<std::int64_t>(avfoundation::kCVPixelFormatType_32BGRA)}}));
    // The camera view is converted to the delegate type first, so that both sides are pointers to
    // the same base part of the object.
    EXPECT_EQ(output->sampleBufferDelegate().get(),
              static_cast<avfoundation::AVCaptureVideoDataOutputSampleBufferDelegate*>(cam.get()));
    EXPECT_EQ(output->sampleBufferCallbackQueue(), cam->videoDataOutputQueue);
    EXPECT_EQ(cam->videoDataOutputQueue->label(), "VideoDataOutputQueue");
    const auto outputs = cam->captureSession->outputs();
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), output), outputs.end());
    ASSERT_TRUE(output->connectionWithMediaType(avfoundation::AVMediaTypeVideo));
    EXPECT_TRUE(output->connectionWithMediaType(avfoundation::AVMediaTypeVideo)->isEnabled());
}

TEST_F(LMFrCameraGestureTest, ThePreviewIsACircleInsetByTheOffsets) {
    show();
    auto cam = camera();
    ASSERT_TRUE(cam->previewLayer);
    // An offset of 40 on each side leaves 200 - 2 * 40 = 120 points, and half of that, 60, is the
    // radius that makes the square a circle.
    cam->setFrame({0, 0, 200, 200});
    cam->setPreviewFrame();
    EXPECT_EQ(cam->previewLayer->frame(), graphics::CGRect(40, 40, 120, 120));
    EXPECT_EQ(cam->previewLayer->cornerRadius, 60);
    EXPECT_TRUE(cam->previewLayer->masksToBounds);

    cam->stopCamera();
    EXPECT_FALSE(cam->previewLayer);
    cam->setPreviewFrame();  // without a preview nothing happens
}

TEST_F(LMFrCameraGestureTest, OnlyTheLatestFrameIsKeptWithTheFaceBoxItBelongsTo) {
    show();
    auto cam = camera();
    EXPECT_FALSE(cam->latestBuffer());
    advanceFrames(1);
    auto first = cam->latestBuffer();
    ASSERT_TRUE(first);
    advanceFrames(3);
    auto latest = cam->latestBuffer();
    ASSERT_TRUE(latest);
    EXPECT_GT(latest->presentationTimeStamp(), first->presentationTimeStamp());
    EXPECT_FALSE(cam->latestFaceFrame.isEmpty()) << "the filmed face is accepted";
    EXPECT_EQ(cam->latestBufferFaceFrame(), cam->latestFaceFrame);

    // An empty scene still delivers frames, so the box has to be emptied by them; a stale box
    // would be paired with a picture that holds no face.
    film({});
    advanceFrames(3);
    EXPECT_TRUE(cam->latestFaceFrame.isEmpty());
    EXPECT_TRUE(cam->latestBufferFaceFrame().isEmpty()) << "a frame without a face records no face box";
}

TEST_F(LMFrCameraGestureTest, FramesArriveAgainAfterTheCameraRestarts) {
    show();
    auto cam = camera();
    advanceFrames(2);
    // The time is kept, not the buffer, to tell a new frame from the old one. Stopping leaves the
    // last buffer in place, so its presence alone would prove nothing.
    const auto before = cam->latestBuffer()->presentationTimeStamp();
    cam->stopCamera();
    advanceFrames(2);
    EXPECT_EQ(cam->latestBuffer()->presentationTimeStamp(), before);
    cam->startCamera();
    advanceFrames(2);
    EXPECT_GT(cam->latestBuffer()->presentationTimeStamp(), before);
    const auto outputs = cam->captureSession->outputs();
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), cam->videoDataOutput), outputs.end());
}

TEST_F(LMFrCameraGestureTest, DisappearingStopsTheCameraAndAppearingAgainStartsAFreshAttempt) {
    reachFirstGesture();
    const GestureTypes first = *screen->gestureAsked;
    performOnCamera(first);
    ASSERT_EQ(screen->gesturesPerformed.size(), 1u);
    auto cover = std::make_shared<uikit::UIViewController>();
    // Covering the screen without animation makes it disappear at once, while the ripple of the
    // first success is still playing.
    screen->present(cover, false);
    EXPECT_FALSE(camera()->captureSession->isRunning());
    advance(10);
    // The next gesture would be asked when the ripple ends. Ten seconds are far more than it
    // needs, so an unchanged gesture shows that the pending step was dropped.
    EXPECT_EQ(screen->gestureAsked, first) << "the success ripple's next request did not run while covered";
    EXPECT_FALSE(screen->countDownView.lock()->timer.lock());
    cover->dismiss(false);
    EXPECT_TRUE(camera()->captureSession->isRunning());
    EXPECT_TRUE(screen->gesturesPerformed.empty());
    // The new attempt waits its own second before it takes a face, just like the first one.
    advance(1.0);
    advanceFrames(2);
    EXPECT_TRUE(screen->gestureAsked);
    EXPECT_TRUE(listening());
}

TEST_F(LMFrCameraGestureTest, TheFaceImageNeedsAFrameAndLeavesFaceEvaluationOn) {
    show();
    auto cam = camera();
    ::testing::internal::CaptureStdout();
    // No frame has arrived yet, so the call returns nothing and says so on the standard output,
    // which has to be captured before the call.
    EXPECT_FALSE(cam->currentFaceImage());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "KavoriSDK: Error processing image\n");

    advanceFrames(2);
    auto face = cam->currentFaceImage();
    ASSERT_TRUE(face);
    EXPECT_LT(face->size().width, 720) << "a crop around the face, not the whole frame";
    EXPECT_FALSE(cam->hideFaceBox);
    // Frames after the picture was taken show that taking it did not leave face evaluation
    // switched off.
    advanceFrames(2);
    EXPECT_FALSE(cam->latestFaceFrame.isEmpty()) << "faces are still judged";
}

TEST_F(LMFrCameraGestureTest, NormalizedImageTurnsAQuarterClockwiseUnmirrored) {
    show();
    // One row of two pixels is enough to tell the direction: clockwise puts the left pixel on top,
    // while a turn the other way or a left-right mirroring would put red there. Pixels are stored
    // blue, green, red, alpha.
    cv::Mat pixels(1, 2, CV_8UC4);
    pixels.at<cv::Vec4b>(0, 0) = {255, 0, 0, 255};  // blue on the left
    pixels.at<cv::Vec4b>(0, 1) = {0, 0, 255, 255};  // red on the right
    auto turned = camera()->normalizedImage(graphics::UIImage::make(pixels));
    ASSERT_TRUE(turned);
    ASSERT_EQ(turned->pixelWidth(), 1);
    ASSERT_EQ(turned->pixelHeight(), 2);
    EXPECT_EQ(turned->bitmap().at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 255)) << "left goes to the top";
    EXPECT_EQ(turned->bitmap().at<cv::Vec4b>(1, 0), cv::Vec4b(0, 0, 255, 255));
}

TEST_F(LMFrCameraGestureTest, AnglesAreTruncatedToWholeDegreesBeforeTheyAreClassified) {
    enum class Outcome { succeeds, fails, ignored };
    struct Row {
        double roll;
        double yaw;
        Outcome outcome;
    };
    // Look right is asked. What is no angle is neither a gesture nor a wrong one.
    const Row rows[] = {{270.0, 45.9, Outcome::succeeds}, {270.9, 90.5, Outcome::succeeds},
                        {269.9, 45.0, Outcome::fails},    {270.0, 44.9, Outcome::fails},
                        {std::nan(""), 45, Outcome::ignored}, {270, std::nan(""), Outcome::ignored},
                        {270, 1e300, Outcome::ignored},   {-1e300, 45, Outcome::ignored},
                        {270, INFINITY, Outcome::ignored}, {270, 405, Outcome::ignored}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "roll " << row.roll << ", yaw " << row.yaw);
        makeScreen();
        // A drawn 1 means look right. The script has to be in place before the face is reported,
        // because that report draws the first gesture.
        foundation::RandomSource::shared().script({1});
        show();
        // With the camera stopped, the angles given by hand below are the only ones the screen
        // gets.
        camera()->stopCamera();
        advance(1.0);
        camera()->faceDetectionResultIfNeeded(true, false, true);
        ASSERT_EQ(screen->gestureAsked, GestureTypes::lookRight);
        // A failure in the first second of the countdown is held back for a second; two seconds
        // in, its message appears at once and can be checked straight after the report.
        advance(2.0);
        const std::string asking = helperText();
        camera()->faceAnglesDetected(row.roll, row.yaw);
        EXPECT_EQ(screen->gesturesPerformed.size(), row.outcome == Outcome::succeeds ? 1u : 0u);
        // Success and failure both pause detection, so only an ignored report leaves the screen
        // listening.
        EXPECT_EQ(listening(), row.outcome == Outcome::ignored);
        if (row.outcome == Outcome::fails) {
            EXPECT_EQ(helperText(), "Incorrect Action Performed");
        }
        if (row.outcome == Outcome::ignored) {
            EXPECT_EQ(helperText(), asking);
        }
        window.reset();
    }
}

TEST_F(LMFrCameraGestureTest, AnglesAreIgnoredUnlessLivenessIsInProgressAndReportsNeedTheScreen) {
    show();
    auto cam = camera();
    cam->stopCamera();
    cam->livenessInProgress = false;
    // Roll 240 with yaw 0 is a tilt to the right, a proper gesture, so only the cleared flag can
    // keep it from being judged.
    cam->faceAnglesDetected(240, 0);  // not judged at all
    EXPECT_TRUE(screen->gesturesPerformed.empty());
    EXPECT_EQ(helperText(), "Place your face within the circle");

    cam->gestureVC.reset();  // without a screen nothing is reported, and nothing fails
    cam->livenessInProgress = true;
    cam->evaluateGesture(240, 270);
    cam->faceDetectionResultIfNeeded(false, false, true);
    cam->showMultipleFacesErrorIfNeeded();
    // An outcome would have cleared the flag; still set, it shows that the three calls stopped
    // short without a screen to report to.
    EXPECT_TRUE(cam->livenessInProgress);
}

TEST_F(LMFrCameraGestureTest, GesturesFilmedWithRollAndYawAreRecognised) {
    reachFirstGesture();
    std::vector<GestureTypes> asked;
    // Two gestures are performed and the third is left asked, so the attempt is still open for the
    // checks after the loop.
    for (int i = 0; i < 2; ++i) {
        asked.push_back(*screen->gestureAsked);
        performOnCamera(asked.back());
        EXPECT_EQ(screen->gesturesPerformed, asked);
        EXPECT_EQ(screen->facesCollected.size(), asked.size()) << "a face image kept for each gesture";
        // Covers the success ripple and the white ripple after it; detection is back on only when
        // both have ended.
        advance(kBetweenGestures);
        ASSERT_TRUE(listening());
    }
    // Looking straight and the previous gesture are no failure.
    film({faceShowing()});
    advanceFrames(5);
    // The gesture before the one now asked may still be held when the next countdown starts, so
    // repeating it has to be harmless.
    performOnCamera(asked.back());
    EXPECT_TRUE(listening());
    EXPECT_EQ(screen->gesturesPerformed.size(), 2u);
}

TEST_F(LMFrCameraGestureTest, AWrongGestureFilmedFailsTheAttempt) {
    reachFirstGesture();
    advance(2.0);
    const GestureTypes asked = *screen->gestureAsked;
    // Picks a tilt that differs from the gesture asked. As this is the first gesture of the
    // attempt, it cannot be excused as the previous one either.
    const GestureTypes wrong = asked == GestureTypes::tiltLeft ? GestureTypes::tiltRight : GestureTypes::tiltLeft;
    performOnCamera(wrong);
    EXPECT_EQ(helperText(), "Incorrect Action Performed");
    EXPECT_TRUE(screen->gesturesPerformed.empty());
    // Three seconds of failure message and one second of waiting for a face.
    advance(3.0 + 1.0);
    advanceFrames(2);
    EXPECT_TRUE(screen->gestureAsked) << "the face still in view starts the next attempt";
}

struct SceneRow {
    const char* name;
    std::vector<avfoundation::ScriptedFace> faces;
    const char* message;  // what the screen shows; "" for a silent restart
};

TEST_F(LMFrCameraGestureTest, FacesThatDoNotCountRestartAndSeveralFacesFail) {
    // The small face covers 0.1 by 0.06 of the frame and the one outside sits in a corner. The two
    // faces span 0.1 to 0.45 and 0.55 to 0.9 across, so they stand side by side without
    // overlapping.
    const SceneRow rows[] = {
        {"no face", {}, ""},
        {"a face too small", {{{0.45, 0.45, 0.1, 0.06}, 0.0, 0.0}}, ""},
        {"a face outside the circle", {{{0.0, 0.0, 0.3, 0.15}, 0.0, 0.0}}, ""},
        {"two faces", {{{0.1, 0.3, 0.35, 0.2}, 0.0, 0.0}, {{0.55, 0.3, 0.35, 0.2}, 0.0, 0.0}}, "Multiple Faces Detected"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeScreen();
        // Puts a single face in view before the screen appears, so that the row can reach a
        // question before its own scene is filmed.
        film({faceShowing()});
        reachFirstGesture();
        // Past the first second, so that the message for several faces is shown without delay.
        advance(2.0);
        film(row.faces);
        advanceFrames(2);
        EXPECT_FALSE(listening());
        if (*row.message) {
            EXPECT_EQ(helperText(), row.message);
        } else {
            EXPECT_EQ(helperText(), "Place your face within the circle");
            EXPECT_EQ(screen->gestureAsked, std::nullopt);
            film({faceShowing()});
            advance(1.0);
            advanceFrames(2);
            EXPECT_TRUE(screen->gestureAsked) << "the face back in view asks again after 1 s";
        }
        window.reset();
    }
}

}  // namespace

namespace {

// The camera's queues on threads of their own, as in production.
class LMFrCameraGestureOnRealQueuesTest : public LMFrCameraGestureTest {
public:
    // Dropped in the constructor, which googletest runs before SetUp() and the test body, so it is
    // gone before a screen is shown.
    LMFrCameraGestureOnRealQueuesTest() { deterministic_.reset(); }
};

TEST_F(LMFrCameraGestureOnRealQueuesTest, FramesArriveOnTheirQueueWhileTheMainThreadTakesFaceImages) {
    show();
    auto cam = camera();
    int faces = 0;
    // Frames may be late on real threads, so up to 90 are tried for 5 pictures. At 200 ms each the
    // waiting adds up to 18 s at most, and a camera that delivers nothing fails the test instead
    // of hanging it.
    for (int frame = 0; frame < 90 && faces < 5; ++frame) {
        advanceFrames(1);
        // Give the frame and metadata queues a moment, bounded in real time.
        foundation::RunLoop::main().runUntil([&] { return cam->latestBuffer() && !cam->latestFaceFrame.isEmpty(); },
                                             std::chrono::milliseconds(200));
        // Checked again because the wait above may have ended by its time limit, and the face may
        // have changed since. A picture is asked for only when both a frame and a face are there.
        if (cam->latestBuffer() && !cam->latestFaceFrame.isEmpty() && cam->currentFaceImage()) ++faces;
    }
    EXPECT_GE(faces, 5) << "face images from frames that arrived on the video queue";
}

}  // namespace
