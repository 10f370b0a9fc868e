#include "Gesture/LMFrCameraGesture.h"

#include <cstdio>

#include "Face/FaceMetadataJudge.h"
#include "Face/TextureLiveness.h"
#include "Gesture/LMGestureViewController.h"
#include "uikit/UIClassRegistry.h"

namespace kavori {

UIKIT_REGISTER_VIEW(LMFrCameraGesture);

namespace {

constexpr graphics::CGFloat kPreviewInset = 40;
constexpr double kRestartWhenFaceLost = 1.0;

}  // namespace

LMFrCameraGesture::LMFrCameraGesture()
    : videoDataOutput(avfoundation::AVCaptureVideoDataOutput::make()),
      videoDataOutputQueue(foundation::DispatchQueue::serial("VideoDataOutputQueue")) {}
LMFrCameraGesture::~LMFrCameraGesture() = default;

void LMFrCameraGesture::setupOverlay() {
    // The base view moves the face box onto each accepted face and reads the face's
    // rectangle back from it; with a clear border it stays invisible.
    auto box = uikit::UIView::make();
    box->layer()->borderColor = graphics::UIColor::clear();
    box->layer()->borderWidth = 2.0;
    installFaceFrameView(box);  // added on top, in place of an earlier one
    originXOffset = kPreviewInset;
    originYOffset = kPreviewInset;
    shouldAllowMultipleFaces = false;
    isTextureLiveness = false;
}

void LMFrCameraGesture::setupVideoDataOutput() {
    videoDataOutput->setAlwaysDiscardsLateVideoFrames(true);
    videoDataOutput->setVideoSettings({{avfoundation::kCVPixelBufferPixelFormatTypeKey,
                                        static_cast<std::int64_t>(avfoundation::kCVPixelFormatType_32BGRA)}});
    auto self = std::dynamic_pointer_cast<LMFrCameraGesture>(shared_from_this());
    videoDataOutput->setSampleBufferDelegate(
        std::static_pointer_cast<avfoundation::AVCaptureVideoDataOutputSampleBufferDelegate>(self),
        videoDataOutputQueue);
    // Without the output no frames arrive; gestures, judged from face metadata, still are.
    if (captureSession->canAddOutput(videoDataOutput)) captureSession->addOutput(videoDataOutput);
    if (auto connection = videoDataOutput->connectionWithMediaType(avfoundation::AVMediaTypeVideo)) {
        connection->setEnabled(true);
    }
    faceFrame = frame();
}

void LMFrCameraGesture::captureOutputDidOutputSampleBuffer(const std::shared_ptr<avfoundation::AVCaptureVideoDataOutput>&,
                                                           const avfoundation::CMSampleBufferRef& sampleBuffer,
                                                           const avfoundation::AVCaptureConnectionRef&) {
    // No image work here: the frame is converted only when a gesture succeeds.
    auto frame = std::make_shared<Frame>(Frame{sampleBuffer, {}});
    std::lock_guard lock(frameMutex_);
    frame->faceFrame = publishedFaceFrame_;
    latestFrame_ = std::move(frame);
}

std::shared_ptr<const LMFrCameraGesture::Frame> LMFrCameraGesture::latestFrame() const {
    std::lock_guard lock(frameMutex_);
    return latestFrame_;
}

avfoundation::CMSampleBufferRef LMFrCameraGesture::latestBuffer() const {
    auto frame = latestFrame();
    return frame ? frame->buffer : nullptr;
}

graphics::CGRect LMFrCameraGesture::latestBufferFaceFrame() const {
    auto frame = latestFrame();
    return frame ? frame->faceFrame : graphics::CGRect{};
}

void LMFrCameraGesture::publishLatestFaceFrame() {
    std::lock_guard lock(frameMutex_);
    publishedFaceFrame_ = latestFaceFrame;
}

void LMFrCameraGesture::setPreviewFrame() {
    auto preview = previewLayer;
    if (!preview) return;
    const auto b = bounds();
    const graphics::CGRect frame{b.origin.x + originXOffset, b.origin.y + originYOffset,
                                 b.size.width - 2 * originXOffset, b.size.height - 2 * originYOffset};
    preview->setFrame(frame);
    preview->cornerRadius = frame.size.width / 2;
    // The video is cut to the rounded corners only when the layer clips.
    preview->masksToBounds = true;
}

void LMFrCameraGesture::faceAnglesDetected(double roll, double yaw) {
    publishLatestFaceFrame();
    if (!livenessInProgress) return;
    // What is no angle makes no gesture, and is never converted to an integer.
    if (!FaceMetadataJudge::isAngle(roll) || !FaceMetadataJudge::isAngle(yaw)) return;
    // Whole degrees, truncated toward zero: 269.9 is 269 and makes no gesture.
    evaluateGesture(static_cast<int>(roll), static_cast<int>(yaw));
}

void LMFrCameraGesture::evaluateGesture(int roll, int yaw) {
    const GestureTypes result = classifyGesture(yaw, roll);
    auto screen = gestureVC.lock();
    if (result == gestureAsked) {
        // The screen ignores it while its detection is paused.
        if (screen) screen->gestureSucceeded();
        return;
    }
    if (result == GestureTypes::lookStraight) return;
    if (previousGesture && result == *previousGesture) return;
    if (!screen || screen->pauseDetection) return;
    screen->pauseDetection = true;
    if (auto camera = screen->lmfrCamera.lock()) camera->livenessInProgress = false;
    screen->gestureFailed(LMGestureViewController::FailureType::wrongGesture);
}

void LMFrCameraGesture::faceDetectionResultIfNeeded(bool faceDetected, bool, bool) {
    publishLatestFaceFrame();
    auto screen = gestureVC.lock();
    if (!screen || screen->pauseDetection) return;
    if (!faceDetected) {
        screen->restartGestures(kRestartWhenFaceLost);
        return;
    }
    if (screen->hasProcessStarted) return;
    screen->hasProcessStarted = true;
    screen->askGesture(false);
}

void LMFrCameraGesture::showMultipleFacesErrorIfNeeded() {
    auto screen = gestureVC.lock();
    if (screen && !screen->pauseDetection) {
        screen->gestureFailed(LMGestureViewController::FailureType::multipleFacesDetected);
    }
}

graphics::UIImageRef LMFrCameraGesture::normalizedImage(const graphics::UIImageRef& image) {
    if (!image) return nullptr;
    return rotated(*image, 90, false);
}

graphics::UIImageRef LMFrCameraGesture::currentFaceImage() {
    auto frame = latestFrame();
    if (!frame || !frame->buffer) {
        std::puts("KavoriSDK: Error processing image");
        return nullptr;
    }
    // Video frames come as the sensor takes them, a quarter turn from upright; the face
    // box is measured on the upright preview.
    auto image = normalizedImage(imageFromSampleBuffer(frame->buffer));
    if (!image) {
        std::puts("KavoriSDK: Error processing image");
        return nullptr;
    }
    // The crop is taken around the face box recorded with this frame, mapped from the
    // rectangle the preview shows the picture in (the view inset by the offsets), as the
    // face box was measured there.
    faceFrame = frame->faceFrame;
    CaptureContext context = captureContext();
    context.viewBounds = bounds().insetBy(originXOffset, originYOffset);
    auto face = processCapturedImage(image, std::nullopt, nullptr, context);
    // Processing suspends face evaluation; the next gesture needs it again.
    hideFaceBox = false;
    return face;
}

}  // namespace kavori
