/*
 * Moves a camera view through scripted frames by hand and compares what it did: the hooks it
 * called, the face box, the images and the reported outcomes. Detection tests start the camera,
 * clear the recorded calls and advance one frame, so the list holds that frame's hooks alone.
 * Capture results go through a completion handler into outcomes_ and show there after a drain or
 * further frames. Two tests map device and interface orientation to the video orientation.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Face/LMFrCameraParent.h"
#include "avfoundation/CMSampleBuffer.h"
#include "avfoundation/CVPixelBuffer.h"
#include "foundation/RunLoop.h"
#include "graphics/BufferPool.h"
#include "support/CameraViewTest.h"
#include "uikit/UIApplication.h"

using namespace kavori;
using avfoundation::AVCaptureDevicePosition;
using avfoundation::ScriptedFace;
using avfoundation::ScriptedScene;

namespace {

// A subclass as the gesture camera is one: it records the hooks in the order the base
// view calls them.
class RecordingCamera : public LMFrCameraParent {
public:
    using LMFrCameraParent::LMFrCameraParent;
    void setupOverlay() override {
        calls.push_back("setupOverlay");
        auto box = uikit::UIView::make();
        installFaceFrameView(box);
    }
    // The text carries the session state: "video" shows that the hook ran before the session did,
    // and "video late" would break the expected list.
    void setupVideoDataOutput() override { calls.push_back(captureSession->isRunning() ? "video late" : "video"); }
    void cameraDidStart() override { calls.push_back(captureSession->isRunning() ? "started" : "not running"); }
    void faceAnglesDetected(double roll, double yaw) override {
        calls.push_back("angles " + std::to_string(int(roll)) + " " + std::to_string(int(yaw)));
    }
    void faceDetectionResultIfNeeded(bool a, bool b, bool c) override {
        // One digit per flag in parameter order: "verdict 101" means a and c were true and b
        // false.
        calls.push_back(std::string("verdict ") + (a ? "1" : "0") + (b ? "1" : "0") + (c ? "1" : "0"));
    }
    void showMultipleFacesErrorIfNeeded() override { calls.push_back("multiple faces"); }
    void resetFaceDetection() override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

// GoogleTest builds the fixture anew for each test, so each starts with its own camera and an
// empty call list.
class FaceCameraParentTest : public kavori::testing::CameraViewTest {
protected:
    // Films with the whole view as the area of interest, then asks for a still.
    void startAndCapture() {
        camera_->areaOfInterest = camera_->bounds();
        camera_->completionHandler = recorder();
        camera_->startCamera();
        // Frames run before the request, and onPause is cleared in between. The request returns
        // before its outcome is reported, so callers must drain or advance frames themselves.
        advanceFrames(2);
        camera_->onPause = false;
        camera_->captureStillImage(nullptr);
    }

    std::shared_ptr<RecordingCamera> camera_ = std::make_shared<RecordingCamera>(graphics::CGRect{0, 0, 375, 812});
};

TEST_F(FaceCameraParentTest, SetUpCallsTheHooksInOrderAroundTheSessionStart) {
    camera_->startCamera();
    // The overlay is built twice, before the video output is set up and again once the session
    // runs.
    EXPECT_EQ(camera_->calls, (std::vector<std::string>{"setupOverlay", "video", "started", "setupOverlay"}));
    EXPECT_EQ(camera_->captureSession->sessionPreset(), avfoundation::AVCaptureSessionPreset1280x720);
    EXPECT_EQ(camera_->captureSession->outputs().size(), 2u) << "the still and the metadata outputs";
    ASSERT_TRUE(camera_->previewLayer);
    EXPECT_EQ(camera_->previewLayer->frame(), camera_->bounds());
    EXPECT_EQ(camera_->previewLayer->videoGravity(), avfoundation::AVLayerVideoGravityResizeAspectFill);
    EXPECT_EQ(camera_->imageOutput->outputSettings().at(avfoundation::AVVideoCodecKey),
              foundation::Value(avfoundation::AVVideoCodecJPEG));
    // Running: a start only rebuilds the overlay.
    camera_->calls.clear();
    camera_->startCamera();
    EXPECT_EQ(camera_->calls, (std::vector<std::string>{"setupOverlay"}));
}

TEST_F(FaceCameraParentTest, ThePreviewFollowsAFrameGivenAfterTheCameraStarted) {
    // As inside a container of a scene: the camera starts before layout has sized it.
    auto camera = std::make_shared<RecordingCamera>(graphics::CGRect{});
    camera->startCamera();
    ASSERT_TRUE(camera->previewLayer);
    EXPECT_EQ(camera->previewLayer->frame(), graphics::CGRect());
    // The preview follows in the layout pass. It takes the bounds, not the frame, whose origin
    // (20, 30) counts in the parent's coordinates.
    camera->setFrame({20, 30, 330, 330});
    camera->layoutIfNeeded();
    EXPECT_EQ(camera->previewLayer->frame(), camera->bounds());
    camera->stopCamera();
}

TEST_F(FaceCameraParentTest, AnUprightFaceGivesItsAnglesBeforeTheVerdict) {
    // The scripted roll of 0 reaches the hook as 270, while the yaw of 45 arrives unchanged. The
    // face rectangle is given in fractions, not in view points.
    backend_->setScene(AVCaptureDevicePosition::front,
                       ScriptedScene{nullptr, {ScriptedFace{{0.3, 0.4, 0.35, 0.2}, 0.0, 45.0}}});
    camera_->areaOfInterest = camera_->bounds();
    camera_->startCamera();
    camera_->calls.clear();
    advanceFrames(1);
    EXPECT_EQ(camera_->calls, (std::vector<std::string>{"angles 270 45", "verdict 101"}));
    EXPECT_EQ(camera_->latestFaceFrame, camera_->faceFrameView->frame());
    EXPECT_EQ(camera_->metaObjCount->value(), 1);

    // Tilted by 60 degrees: held at a wrong angle, no angles.
    backend_->setScene(AVCaptureDevicePosition::front,
                       ScriptedScene{nullptr, {ScriptedFace{{0.3, 0.4, 0.35, 0.2}, 60.0, 0.0}}});
    camera_->calls.clear();
    advanceFrames(1);
    // Compared with the upright face, the last flag falls together with the angles, and the first
    // one stays set.
    EXPECT_EQ(camera_->calls, (std::vector<std::string>{"verdict 100"}));
}

TEST_F(FaceCameraParentTest, SeveralFacesCallTheHookOnlyWhenTheyAreNotAllowed) {
    const ScriptedScene two{nullptr, {ScriptedFace{{0.1, 0.3, 0.35, 0.2}}, ScriptedFace{{0.55, 0.3, 0.35, 0.2}}}};
    backend_->setScene(AVCaptureDevicePosition::front, two);
    camera_->areaOfInterest = camera_->bounds();
    camera_->startCamera();
    advanceFrames(1);
    const auto judged = camera_->faceFrameView->frame();
    EXPECT_NE(judged, graphics::CGRectZero) << "the first face is judged";
    EXPECT_EQ(camera_->metaObjCount->value(), 2);

    // Switched while the camera runs. It takes effect with the next frame, which then calls
    // neither the angles hook nor the verdict hook.
    camera_->shouldAllowMultipleFaces = false;
    camera_->calls.clear();
    advanceFrames(1);
    EXPECT_EQ(camera_->calls, (std::vector<std::string>{"multiple faces"}));
    EXPECT_EQ(camera_->faceFrameView->frame(), judged) << "the face box keeps its last frame";
}

TEST_F(FaceCameraParentTest, AHiddenFaceBoxOnlyClears) {
    camera_->areaOfInterest = camera_->bounds();
    camera_->startCamera();
    advanceFrames(1);
    // The next frame calls no hook, yet it still resets the overlay box and latestFaceFrame, so no
    // old face position stays behind.
    camera_->hideFaceBox = true;
    camera_->calls.clear();
    advanceFrames(1);
    EXPECT_TRUE(camera_->calls.empty());
    EXPECT_EQ(camera_->faceFrameView->frame(), graphics::CGRectZero);
    EXPECT_EQ(camera_->latestFaceFrame, graphics::CGRectZero);
}

TEST_F(FaceCameraParentTest, AFrameImageIsPreparedOnTheCallersThreadAndReportedOnTheMainQueue) {
    // The gesture camera's path: a video frame to an image, then processing without
    // metadata or manual completion, on the main thread.
    backend_->setScene(AVCaptureDevicePosition::front, ScriptedScene{nullptr, {ScriptedFace{{0.3, 0.4, 0.35, 0.2}}}});
    camera_->areaOfInterest = camera_->bounds();
    camera_->startCamera();
    advanceFrames(1);
    camera_->completionHandler = recorder();
    camera_->faceFrame = camera_->latestFaceFrame;

    // cv::Mat takes rows before columns: 1280 rows of 720 pixels give the 720 x 1280 size expected
    // below at scale 1.
    cv::Mat pixels(1280, 720, CV_8UC4, cv::Scalar(40, 90, 200, 255));
    const auto buffer = avfoundation::CMSampleBuffer::makeVideo(avfoundation::CVPixelBuffer::make(pixels), {});
    const auto image = camera_->imageFromSampleBuffer(buffer);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::up);
    EXPECT_EQ(image->size(), (graphics::CGSize{720, 1280}));
    EXPECT_FALSE(camera_->imageFromSampleBuffer(nullptr));
    EXPECT_FALSE(camera_->imageFromSampleBuffer(avfoundation::CMSampleBuffer::makeStill({1, 2}, {}, {})));

    // The crop is returned at once, while the completion handler waits on the main queue:
    // outcomes_ must stay empty until drain() runs it. Processing also hides the face box.
    const auto crop = camera_->processCapturedImage(image, std::nullopt);
    ASSERT_TRUE(crop) << "the face crop, at once";
    EXPECT_TRUE(camera_->hideFaceBox);
    EXPECT_TRUE(outcomes_.empty());
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].result);
    EXPECT_TRUE(outcomes_[0].onMain);
}

TEST_F(FaceCameraParentTest, AViewThatIsGoneHearsNothingOfItsCapture) {
    startAndCapture();
    // The still is pending here. Draining and two more frames give late work its chance to run,
    // and it must neither call the handler nor leave a file behind.
    camera_.reset();
    drain();
    advanceFrames(2);
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_TRUE(std::filesystem::is_empty(documents_.path()));
}

TEST_F(FaceCameraParentTest, CaptureBuffersAreKeptWhileFilmingAndGoWithTheStop) {
    // The pool is shared by the process, so it is purged first; otherwise buffers kept by an
    // earlier test could satisfy the count below.
    auto& pool = graphics::BufferPool::shared();
    pool.purge();
    backend_->setScene(AVCaptureDevicePosition::front, ScriptedScene{nullptr, {ScriptedFace{{0.3, 0.4, 0.35, 0.2}}}});
    startAndCapture();
    advanceFrames(2);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].result);
    EXPECT_GT(pool.keptCount(), 0u) << "kept for the next capture";
    // Outside any screen a stop ends the flow.
    camera_->stopCamera();
    // Work queued before the stop has to finish before the counts can show that no buffer is
    // claimed or kept.
    drain();
    EXPECT_EQ(pool.claimCount(), 0u);
    EXPECT_EQ(pool.keptCount(), 0u);
}

TEST_F(FaceCameraParentTest, StillsAreTakenUprightForTheWayTheDeviceIsHeld) {
    using D = uikit::UIDeviceOrientation;
    using V = avfoundation::AVCaptureVideoOrientation;
    // Left and right cross over because device and video orientation name opposite sides. Lying
    // flat or unknown gives landscapeRight.
    const std::pair<D, V> cases[] = {
        {D::portrait, V::portrait},          {D::portraitUpsideDown, V::portraitUpsideDown},
        {D::landscapeLeft, V::landscapeRight}, {D::landscapeRight, V::landscapeLeft},
        {D::faceUp, V::landscapeRight},      {D::faceDown, V::landscapeRight},
        {D::unknown, V::landscapeRight},
    };
    for (const auto& [device, video] : cases) {
        EXPECT_EQ(LMFrCameraParent::stillOrientation(device), video) << static_cast<int>(device);
    }
}

TEST_F(FaceCameraParentTest, ThePreviewTurnsWithTheInterface) {
    camera_->startCamera();
    using I = uikit::UIInterfaceOrientation;
    using V = avfoundation::AVCaptureVideoOrientation;
    // Interface and video orientation use the same names, so nothing crosses here. The order of
    // the rows matters: unknown must follow portraitUpsideDown, whose video orientation it is
    // expected to keep.
    const std::pair<I, V> cases[] = {
        {I::landscapeLeft, V::landscapeLeft},
        {I::landscapeRight, V::landscapeRight},
        {I::portraitUpsideDown, V::portraitUpsideDown},
        {I::unknown, V::portraitUpsideDown},  // kept
        {I::portrait, V::portrait},
    };
    for (const auto& [interface, video] : cases) {
        uikit::UIApplication::shared().setStatusBarOrientation(interface);
        // The status bar has to be turned before the view is told. For unknown,
        // interfaceOrientation still changes though the preview connection does not.
        camera_->deviceOrientationChanged();
        EXPECT_EQ(camera_->interfaceOrientation, interface);
        EXPECT_EQ(camera_->previewLayer->connection()->videoOrientation(), video) << static_cast<int>(interface);
    }
}

}  // namespace
