#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "avfoundation/AVCaptureDevice.h"
#include "avfoundation/AVCaptureDeviceInput.h"
#include "avfoundation/AVCaptureSession.h"
#include "avfoundation/AVCaptureStillImageOutput.h"
#include "avfoundation/AVCaptureVideoPreviewLayer.h"
#include "avfoundation/CMSampleBuffer.h"
#include "Core/CaptureBuffers.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "foundation/Value.h"
#include "graphics/Geometry.h"
#include "uikit/UIView.h"

namespace kavori {

// The camera view of the document capture screen: it asks for camera access, films with
// the back camera behind a full-size preview, takes one still each time the screen asks,
// crops it to a rectangle the screen gives in the view's points (the porthole's hole),
// saves the crop and reports its path, and switches the torch. It draws nothing but the
// preview and makes no network call.
//
// Threads: every call on the main thread. A still is decoded, cropped, encoded and saved
// on the still output's queue with the bounds and crop rectangle noted when it was asked
// for; every report reaches completionHandler on the main queue, read when the report
// runs, never inside the call that found the failure. Work off the main thread holds
// the view weakly.
//
//   camera->startCamera([](auto error, auto result) { /* result: {"imageUri": path} */ });
//   camera->cardOrigin = hole.origin; camera->middleViewWidth = hole.size.width; ...
//   camera->captureImage();
class LMDocCamera : public uikit::UIView {
public:
    // Exactly one of the two is present; main queue.
    using CameraCompletion =
        std::function<void(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result)>;

    LMDocCamera();
    explicit LMDocCamera(graphics::CGRect frame);
    ~LMDocCamera() override;

    static std::shared_ptr<LMDocCamera> make(graphics::CGRect frame = {}) { return std::make_shared<LMDocCamera>(frame); }

    std::string className() const override { return "LMDocCamera"; }
    bool initWithCoder(const uikit::NSCoder& coder) override;
    // Run right after making the view: starts the camera unless it runs. The flag is
    // not used: this view always films with the back camera.
    void initWithFrontCam(bool frontCam);
    // A view loaded from the storyboard starts asking for access and filming at once.
    void awakeFromNib() override;

    // Keeps the handler, then starts unless running.
    void startCamera(CameraCompletion completion);
    // Fits the preview to the view's bounds.
    void updateCameraOrientation();
    void stopCamera();
    // One still; the result arrives through completionHandler.
    void captureImage();
    // Switches the torch of the default video device (not necessarily `camera`).
    void toggleTorch();

    avfoundation::AVCaptureDeviceRef camera;
    avfoundation::AVCaptureSessionRef captureSession = avfoundation::AVCaptureSession::make();
    avfoundation::AVCaptureVideoPreviewLayerRef previewLayer;
    const avfoundation::AVCaptureStillImageOutputRef imageOutput = avfoundation::AVCaptureStillImageOutput::make();
    avfoundation::AVCaptureDeviceInputRef activeInput;
    // The crop rectangle, in the coordinates of this view's bounds; written by the screen.
    graphics::CGFloat middleViewHeight = 150;
    graphics::CGFloat middleViewWidth = 150;
    graphics::CGPoint cardOrigin{0, 0};
    CameraCompletion completionHandler = [](std::optional<foundation::Error>, std::optional<foundation::Dictionary>) {};
    // Made with the view; nothing is sent to it.
    const std::shared_ptr<foundation::DispatchQueue> metadataObjectsQueue =
        foundation::DispatchQueue::serial("metadata objects queue");

    // The still as it is processed off the main thread: JPEG bytes in, the JPEG (0.9)
    // of the crop out, or the error to report. Only the part of the still the crop reads
    // is decoded (the whole still when that part cannot be decoded alone); the JPEG is
    // the same to the byte either way. Pure; any thread.
    static foundation::Expected<foundation::Bytes, foundation::Error> cropStill(const foundation::Bytes& jpeg,
                                                                               graphics::CGSize bounds,
                                                                               graphics::CGRect cropRect);

protected:
    // A still as the output delivers it (a buffer or none), on the output's queue, with
    // the bounds and crop rectangle noted when it was asked for.
    void processCapturedImage(const avfoundation::CMSampleBufferRef& sampleBuffer, graphics::CGSize bounds,
                              graphics::CGRect cropRect);

    // Leaving a window may end the flow: see CaptureBuffers.
    void didMoveToWindow() override;

private:
    void requestAccessAndStart();
    void setupSession();
    // Calls completionHandler on the main queue, as it is then, unless the view is gone.
    void report(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result);

    CaptureBuffers captureBuffers_{[this] { return captureSession->isRunning(); }};
};

}  // namespace kavori
