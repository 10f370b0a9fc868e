#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "Face/LMFrCameraParent.h"
#include "avfoundation/AVCaptureVideoDataOutput.h"
#include "avfoundation/CMSampleBuffer.h"
#include "foundation/DispatchQueue.h"
#include "Gesture/GestureTypes.h"
#include "graphics/UIImage.h"

namespace kavori {

class LMGestureViewController;

// The camera view of the gesture liveness screen: the face camera base view with the
// gesture overlay (an invisible face box, offsets of 40 points, several faces
// reported, large faces allowed), a circular preview inset by the offsets, and the
// gesture check. Each accepted face's roll and yaw, truncated to whole degrees, are
// classified; the asked gesture is reported to the screen as a success, any other
// result as a wrong gesture, except looking straight and the previous gesture.
// Face presence and several faces are reported too.
//
// Threads: the base view judges faces on the main queue and every call into the
// screen is made there. Frames of the video-data output arrive on the serial queue
// "VideoDataOutputQueue", which only records the latest frame together with the face
// box it belongs to, as one snapshot that the main thread reads whole.
class LMFrCameraGesture : public LMFrCameraParent, public avfoundation::AVCaptureVideoDataOutputSampleBufferDelegate {
public:
    LMFrCameraGesture();
    ~LMFrCameraGesture() override;

    std::string className() const override { return "LMFrCameraGesture"; }

    const avfoundation::AVCaptureVideoDataOutputRef videoDataOutput;
    const std::shared_ptr<foundation::DispatchQueue> videoDataOutputQueue;

    // The most recent camera frame, and the face box recorded with it (any thread).
    avfoundation::CMSampleBufferRef latestBuffer() const;
    graphics::CGRect latestBufferFaceFrame() const;

    // Angles are judged only while this is true; the screen switches it.
    bool livenessInProgress = false;
    // Written by the screen each time it asks for a gesture.
    GestureTypes gestureAsked = GestureTypes::lookLeft;
    std::optional<GestureTypes> previousGesture;
    // The screen that hears the results; set in its viewWillAppear.
    std::weak_ptr<LMGestureViewController> gestureVC;

    // Base-view hooks.
    void setupOverlay() override;
    void setupVideoDataOutput() override;
    void setPreviewFrame() override;
    void faceAnglesDetected(double roll, double yaw) override;
    void faceDetectionResultIfNeeded(bool faceDetected, bool isFaceTooBig, bool isCorrectOrientation) override;
    void showMultipleFacesErrorIfNeeded() override;
    // The image turned a quarter clockwise, unmirrored: a video frame made upright.
    graphics::UIImageRef normalizedImage(const graphics::UIImageRef& image) override;

    // Classification and the report to the screen, for angles already truncated.
    void evaluateGesture(int roll, int yaw);

    // The face cropped out of the latest frame, made upright, around the face box
    // recorded with it; or nothing (no frame yet, or no face in it). Face evaluation goes
    // on afterwards. Main thread.
    graphics::UIImageRef currentFaceImage();

    // Frame intake, on videoDataOutputQueue.
    void captureOutputDidOutputSampleBuffer(const std::shared_ptr<avfoundation::AVCaptureVideoDataOutput>& output,
                                            const avfoundation::CMSampleBufferRef& sampleBuffer,
                                            const avfoundation::AVCaptureConnectionRef& connection) override;

private:
    struct Frame {
        avfoundation::CMSampleBufferRef buffer;
        graphics::CGRect faceFrame;
    };
    // Keeps the face box of the latest judged face where the frame queue can read it.
    void publishLatestFaceFrame();
    std::shared_ptr<const Frame> latestFrame() const;

    // Written on the frame queue and the main thread, read on both: each read sees one
    // whole snapshot. (A mutex rather than std::atomic<std::shared_ptr>, whose lock this
    // standard library hides from the ThreadSanitizer.) Held for a copy only.
    mutable std::mutex frameMutex_;
    std::shared_ptr<const Frame> latestFrame_;
    graphics::CGRect publishedFaceFrame_;
};

}  // namespace kavori
