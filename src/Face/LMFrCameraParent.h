#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/CaptureBuffers.h"
#include "Face/AtomicInteger.h"
#include "avfoundation/AVCaptureMetadataOutput.h"
#include "avfoundation/AVCaptureSession.h"
#include "avfoundation/AVCaptureStillImageOutput.h"
#include "avfoundation/AVCaptureVideoPreviewLayer.h"
#include "avfoundation/CMSampleBuffer.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UIView.h"

namespace kavori {

// Which camera the face camera views film with: the front one while true. Shared by
// the whole module; written by the face screens on the main thread.
extern std::atomic<bool> useFrontCamera;

// The camera view both face cameras stand on: it asks for camera access, runs a capture
// session with a still-image output and a face-metadata output, shows the preview in a
// layer that fills the view, judges every metadata callback (no face, too big, in place
// with a right or wrong head roll) and turns a still capture into the face images and
// files the liveness exchange needs. Subclasses add the overlay (the face box) and
// decide what a verdict means through the hooks below.
//
// Threads: everything is called on the main thread. Metadata arrives on
// metadataObjectsQueue, which only counts the objects and hands them to the main queue;
// stills arrive on the still output's queue, where they are decoded, prepared and saved
// with the view's state as it was when the capture started (copied on the main thread).
// Every completion runs on the main queue, never inside the call that caused it. Work
// off the main thread holds the view weakly: a view that is gone hears nothing.
//
//   auto camera = ...;                          // from the storyboard: it starts at once
//   camera->completionHandler = [](auto error, auto result) { ... };   // main queue
//   camera->startCamera();
class LMFrCameraParent : public uikit::UIView, public avfoundation::AVCaptureMetadataOutputObjectsDelegate {
public:
    // Exactly one of the two is present; main queue.
    using CameraCompletion =
        std::function<void(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result)>;
    // Only ever called with error 300 and false; main queue.
    using ManualCaptureCompletion = std::function<void(std::optional<foundation::Error> error, bool success)>;

    LMFrCameraParent();
    explicit LMFrCameraParent(graphics::CGRect frame);
    ~LMFrCameraParent() override;

    std::string className() const override { return "LMFrCameraParent"; }
    bool initWithCoder(const uikit::NSCoder& coder) override;
    // Run right after making the view: sets useFrontCamera, builds the overlay and,
    // unless the session runs, asks for access and starts the camera.
    void initWithFrontCam(bool frontCam);
    // Builds the overlay and starts the camera, as a view loaded from the storyboard does.
    void awakeFromNib() override;

    // State, in the order of the platform's declaration. Owners set areaOfInterest,
    // isLivenessCropsNeeded, isTextureLiveness, shouldReturnFullImageUrl,
    // shouldAllowMultipleFaces, the origin offsets and completionHandler directly.
    std::atomic<bool> hideFaceBox{false};
    avfoundation::AVCaptureSessionRef captureSession = avfoundation::AVCaptureSession::make();
    avfoundation::AVCaptureVideoPreviewLayerRef previewLayer;
    const avfoundation::AVCaptureStillImageOutputRef imageOutput = avfoundation::AVCaptureStillImageOutput::make();
    std::atomic<bool> onPause{true};
    graphics::CGRect faceFrame;
    graphics::CGRect latestFaceFrame;
    std::int64_t timeout = 0;  // seconds
    std::shared_ptr<foundation::Timer> timer;  // none until the first time-out is armed
    graphics::CGFloat originXOffset = 0;
    graphics::CGFloat originYOffset = 0;
    graphics::CGRect areaOfInterest;
    bool isLivenessCropsNeeded = false;
    bool isTextureLiveness = true;
    bool shouldReturnFullImageUrl = false;
    bool shouldAllowMultipleFaces = true;
    const std::shared_ptr<AtomicInteger> metaObjCount = std::make_shared<AtomicInteger>();
    uikit::UIDeviceOrientation deviceOrientation = uikit::UIDeviceOrientation::portrait;
    uikit::UIInterfaceOrientation interfaceOrientation = uikit::UIApplication::shared().statusBarOrientation();
    const std::shared_ptr<foundation::DispatchQueue> metadataObjectsQueue =
        foundation::DispatchQueue::serial("metadata objects queue");
    std::shared_ptr<uikit::UIView> faceFrameView;
    const graphics::CGFloat MinimumFaceFramePercentage = 25;
    graphics::CGFloat MaximumFaceFramePercentage = 55;
    graphics::UIColor faceFrameBorderColor{251.0 / 255, 219.0 / 255, 88.0 / 255, 1};
    graphics::CGFloat oldScreenBrightness = 1.0;
    bool isFullBrightnessOn = true;
    CameraCompletion completionHandler = [](std::optional<foundation::Error>, std::optional<foundation::Dictionary>) {};

    // The operations a subclass may override.
    virtual void startCamera();
    // Hook: clears a subclass's per-capture state.
    virtual void resetCaptureState() {}
    virtual void stopCamera();
    virtual void checkCameraPermission();
    // Hook: builds the subclass's overlay.
    virtual void setupOverlay() {}
    virtual void setupCamera();
    // Hook: the session has just started.
    virtual void cameraDidStart() {}
    // Re-reads the interface and device orientation, turns the preview to match and
    // refits it. The notification is not read.
    virtual void deviceOrientationChanged(const foundation::Notification* notification = nullptr);
    virtual void setPreviewFrame();
    // The preview follows the view's own size too: a view placed inside a container gets
    // its frame only after its screen's layout callbacks have refitted the preview.
    void layoutSubviews() override;
    // Leaving a window may end the flow: see CaptureBuffers.
    void didMoveToWindow() override;
    // Takes a still of what the face box shows; the caller makes sure the box exists.
    virtual void captureStillImage(ManualCaptureCompletion completion);

    // What processing a still needs of the view, copied on the main thread when the
    // capture starts, so that the work off the main thread reads no field of the view.
    struct CaptureContext {
        graphics::CGRect viewBounds;
        graphics::CGRect faceFrame;
        bool isFrontCamera = true;
        bool isLivenessCropsNeeded = false;
        bool shouldReturnFullImageUrl = false;
    };
    CaptureContext captureContext() const;

    // Prepares the face images of a captured picture, saves them and reports them to
    // completionHandler (main queue); returns the face crop. With no face in the latest
    // metadata callback, or a picture that cannot be prepared, the manual capture
    // completion gets error 300 instead and detection restarts; a file that cannot be
    // written is error 2 to completionHandler, and no file stays. Any thread with a
    // context; the short form is for the main thread and uses the view's state now (a
    // subclass overriding the first brings the second back with a using-declaration).
    virtual graphics::UIImageRef processCapturedImage(const graphics::UIImageRef& image,
                                                      const std::optional<foundation::Dictionary>& metadata,
                                                      ManualCaptureCompletion completion,
                                                      const CaptureContext& context);
    graphics::UIImageRef processCapturedImage(const graphics::UIImageRef& image,
                                              const std::optional<foundation::Dictionary>& metadata,
                                              ManualCaptureCompletion completion = nullptr);

    // Hook: more session outputs, added during set-up.
    virtual void setupVideoDataOutput() {}
    // Hook: the roll and yaw of an accepted face whose roll is upright.
    virtual void faceAnglesDetected([[maybe_unused]] double roll, [[maybe_unused]] double yaw) {}
    // Hook: restarts detection after a capture without a face.
    virtual void resetFaceDetection() {}
    virtual void restartFaceDetection();

    // The verdict of one judged callback: a face, too big, held upright.
    virtual void faceDetectionResultIfNeeded([[maybe_unused]] bool faceDetected, [[maybe_unused]] bool isFaceTooBig,
                                             [[maybe_unused]] bool isCorrectOrientation) {}
    // Several faces while they are not allowed.
    virtual void showMultipleFacesErrorIfNeeded() {}
    // The same image when it is up, else redrawn upright.
    virtual graphics::UIImageRef normalizedImage(const graphics::UIImageRef& image);

    // The faces of one frame, on metadataObjectsQueue.
    void captureOutputDidOutputMetadataObjects(const std::shared_ptr<avfoundation::AVCaptureMetadataOutput>& output,
                                               const std::vector<avfoundation::AVMetadataObjectRef>& metadataObjects,
                                               const avfoundation::AVCaptureConnectionRef& connection) override;

    // A video frame as an image of scale 1, orientation up; none without pixels.
    graphics::UIImageRef imageFromSampleBuffer(const avfoundation::CMSampleBufferRef& sampleBuffer) const;

    // The video orientation of a still taken with the device held so: the four upright
    // and landscape orientations keep their raw value, the others give landscape right.
    static avfoundation::AVCaptureVideoOrientation stillOrientation(uikit::UIDeviceOrientation device);

protected:
    // Makes view the face box, in place of (and removing) the previous one.
    void installFaceFrameView(const std::shared_ptr<uikit::UIView>& view);
    // Calls completionHandler with the error on the main queue, as it is then.
    void reportError(foundation::Error error);
    // Runs task on the main queue with this view, unless the view is gone by then.
    void onMainQueue(std::function<void(LMFrCameraParent&)> task);
    // A still as the output delivers it (a buffer or none), on the output's queue.
    void stillArrived(const avfoundation::CMSampleBufferRef& buffer, const ManualCaptureCompletion& completion,
                      const CaptureContext& context);

private:
    void judge(const std::vector<avfoundation::AVMetadataObjectRef>& objects);

    CaptureBuffers captureBuffers_{[this] { return captureSession->isRunning(); }};
};

}  // namespace kavori
