/*
 * Runs a face camera from the access request to the saved pictures. Starting it builds the
 * overlay, asks for access and then sets up the session, whose preview layer also converts face
 * coordinates. After that two streams run side by side: face metadata is counted on its own queue
 * and judged on the main queue, while a requested still is decoded, cropped and saved on the still
 * output's queue. They meet in metaObjCount, which decides whether a finished still counts as
 * holding a face. A capture needs a started camera, since the still output has no connection
 * before that.
 */
#include "Face/LMFrCameraParent.h"

#include <algorithm>
#include <filesystem>

#include "Core/CameraPermission.h"
#include "Core/GlobalMethods.h"
#include "Face/FaceMetadataJudge.h"
#include "Face/TextureLiveness.h"
#include "avfoundation/AVCaptureDevice.h"
#include "avfoundation/AVCaptureDeviceInput.h"
#include "avfoundation/AVMetadataFaceObject.h"
#include "avfoundation/CIContext.h"
#include "avfoundation/CIImage.h"
#include "imageio/JPEGCodec.h"
#include "uikit/UIScreen.h"

namespace kavori {

std::atomic<bool> useFrontCamera{true};

namespace {

using avfoundation::AVMediaTypeVideo;

// This text and the next differ only in one capital letter. Both go out as unknownError, so that
// letter alone tells a missing connection from a still that could not be decoded.
const char* const kNoConnection = "Error capturing image";
const char* const kStillFailed = "Error capturing Image";
const char* const kFaceNotDetected = "Face could not be detected";
const char* const kSaveFailed = "Error saving image";

foundation::Error error(KavoriParams::Error code, const std::string& message) {
    return GlobalMethods::shared().getNSError(message, code);
}

// The view must already be owned by a shared_ptr: shared_from_this throws otherwise, so nothing
// that reaches here may be called from a constructor.
std::weak_ptr<LMFrCameraParent> weakOf(LMFrCameraParent& view) {
    return std::static_pointer_cast<LMFrCameraParent>(view.shared_from_this());
}

// Runs body with the view when it still exists. Off the main thread the strong
// reference is let go on the main queue, so that the view is never destroyed here.
template <class Body>
void withView(const std::weak_ptr<LMFrCameraParent>& weak, Body body) {
    // The lock keeps the view alive for the whole of body, even if its last other owner lets go
    // meanwhile.
    auto strong = weak.lock();
    if (!strong) return;
    body(*strong);
    if (!foundation::RunLoop::isMainThread()) foundation::DispatchQueue::main()->async([keep = std::move(strong)] {});
}

}  // namespace

LMFrCameraParent::LMFrCameraParent() = default;
LMFrCameraParent::LMFrCameraParent(graphics::CGRect frame) : uikit::UIView(frame) {}
LMFrCameraParent::~LMFrCameraParent() = default;

bool LMFrCameraParent::initWithCoder(const uikit::NSCoder& coder) { return uikit::UIView::initWithCoder(coder); }

void LMFrCameraParent::initWithFrontCam(bool frontCam) {
    // Must come before the camera starts, because setupCamera picks the device by this flag.
    useFrontCamera = frontCam;
    setupOverlay();
    if (!captureSession->isRunning()) checkCameraPermission();
}

void LMFrCameraParent::awakeFromNib() {
    uikit::UIView::awakeFromNib();
    setupOverlay();
    if (!captureSession->isRunning()) checkCameraPermission();
}

void LMFrCameraParent::startCamera() {
    setupOverlay();
    if (!captureSession->isRunning()) checkCameraPermission();
}

void LMFrCameraParent::onMainQueue(std::function<void(LMFrCameraParent&)> task) {
    foundation::DispatchQueue::main()->async([weak = weakOf(*this), task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

void LMFrCameraParent::reportError(foundation::Error e) {
    onMainQueue([e = std::move(e)](LMFrCameraParent& self) {
        if (self.completionHandler) self.completionHandler(e, std::nullopt);
    });
}

void LMFrCameraParent::checkCameraPermission() {
    // The qualifier is needed: a bare name would find this member function instead of the free
    // one.
    kavori::checkCameraPermission(
        *this,
        [](LMFrCameraParent& view) {
            view.setupCamera();
            // setupCamera adds the preview above the sublayers that are already there, so the
            // overlay is built again after it. An override of setupOverlay must therefore bear
            // being run more than once in a single start.
            view.setupOverlay();
        },
        [](LMFrCameraParent& view) {
            view.setupCamera();
            view.setupOverlay();
            view.restartFaceDetection();
        },
        [](LMFrCameraParent& view, foundation::Error e) { view.reportError(std::move(e)); });
}

void LMFrCameraParent::setupCamera() {
    // Access may be answered after another start has succeeded; a running session and its preview
    // are then left as they are.
    if (captureSession->isRunning()) return;
    captureSession = avfoundation::AVCaptureSession::make();
    if (captureSession->canSetSessionPreset(avfoundation::AVCaptureSessionPreset1280x720)) {
        captureSession->setSessionPreset(avfoundation::AVCaptureSessionPreset1280x720);
    } else {
        captureSession->setSessionPreset(avfoundation::AVCaptureSessionPresetHigh);
    }

    const auto wanted = useFrontCamera ? avfoundation::AVCaptureDevicePosition::front
                                       : avfoundation::AVCaptureDevicePosition::back;
    const auto devices = avfoundation::AVCaptureDevice::devices();
    const auto device = std::find_if(devices.begin(), devices.end(),
                                     [wanted](const auto& d) { return d->position() == wanted; });
    // No camera faces the wanted way. The new session stays stopped, so a later startCamera passes
    // its isRunning check and tries again.
    if (device == devices.end()) {
        reportError(error(KavoriParams::Error::cameraSetupFailed, ""));
        return;
    }
    auto input = avfoundation::AVCaptureDeviceInput::deviceInputWithDevice(*device);
    if (!input.hasValue()) {
        reportError(error(KavoriParams::Error::cameraSetupFailed, ""));
        return;
    }
    if (captureSession->canAddInput(input.value())) captureSession->addInput(input.value());

    auto metadataOutput = avfoundation::AVCaptureMetadataOutput::make();
    imageOutput->setOutputSettings({{avfoundation::AVVideoCodecKey, avfoundation::AVVideoCodecJPEG}});
    if (captureSession->canAddOutput(imageOutput)) captureSession->addOutput(imageOutput);
    if (captureSession->canAddOutput(metadataOutput)) captureSession->addOutput(metadataOutput);

    setupVideoDataOutput();

    metadataOutput->setMetadataObjectsDelegate(
        std::static_pointer_cast<LMFrCameraParent>(shared_from_this()), metadataObjectsQueue);
    // The types are set only after the output was offered to the session, since AVFoundation
    // offers metadata types only to an output that belongs to one.
    metadataOutput->setMetadataObjectTypes({avfoundation::AVMetadataObjectTypeFace});

    previewLayer = avfoundation::AVCaptureVideoPreviewLayer::layerWithSession(captureSession);
    // The layer has to exist by now: this call turns and sizes it, and does neither while
    // previewLayer is null.
    deviceOrientationChanged();
    previewLayer->setVideoGravity(avfoundation::AVLayerVideoGravityResizeAspectFill);
    layer()->addSublayer(previewLayer);

    if (!captureSession->isRunning()) captureSession->startRunning();
    captureBuffers_.cameraStarted();
    // Runs last, so an override finds the input, the outputs and the preview in place.
    cameraDidStart();
}

void LMFrCameraParent::stopCamera() {
    captureSession->stopRunning();
    for (const auto& input : captureSession->inputs()) captureSession->removeInput(input);
    if (previewLayer) {
        previewLayer->removeFromSuperlayer();
        // Other methods test for this null: judge passes it on as a missing preview layer, and a
        // still that arrives late skips re-enabling the preview connection.
        previewLayer.reset();
    }
    captureBuffers_.letGoOnceGone(*this);
}

void LMFrCameraParent::didMoveToWindow() {
    uikit::UIView::didMoveToWindow();
    // A null window means the view was taken out of its window, not put into one.
    if (!window()) captureBuffers_.letGoOnceGone(*this);
}

void LMFrCameraParent::deviceOrientationChanged(const foundation::Notification*) {
    interfaceOrientation = uikit::UIApplication::shared().statusBarOrientation();
    deviceOrientation = uikit::UIDevice::current().orientation();
    const auto raw = static_cast<std::int64_t>(interfaceOrientation);
    // An unknown interface orientation (raw value 0) has no video counterpart, so the preview
    // keeps its last orientation. The frame is still refitted below.
    if (avfoundation::isValidVideoOrientation(raw) && previewLayer) {
        // The interface and video enumerations agree by raw value.
        if (auto connection = previewLayer->connection()) {
            connection->setVideoOrientation(static_cast<avfoundation::AVCaptureVideoOrientation>(raw));
        }
    }
    setPreviewFrame();
}

void LMFrCameraParent::setPreviewFrame() {
    // Layout can run before the camera is set up or after it has stopped, when there is no layer
    // to fit.
    if (previewLayer) previewLayer->setFrame(bounds());
}

void LMFrCameraParent::layoutSubviews() {
    uikit::UIView::layoutSubviews();
    setPreviewFrame();
}

void LMFrCameraParent::restartFaceDetection() { resetFaceDetection(); }

graphics::UIImageRef LMFrCameraParent::normalizedImage(const graphics::UIImageRef& image) {
    return TextureLiveness::shared().normalizedImage(image);
}

void LMFrCameraParent::installFaceFrameView(const std::shared_ptr<uikit::UIView>& view) {
    // Installing the same view again must not remove it first, which is why the two are compared.
    if (faceFrameView && faceFrameView != view) faceFrameView->removeFromSuperview();
    faceFrameView = view;
    addSubview(view);
    bringSubviewToFront(view);
}

// Metadata.

void LMFrCameraParent::captureOutputDidOutputMetadataObjects(
    const std::shared_ptr<avfoundation::AVCaptureMetadataOutput>&,
    const std::vector<avfoundation::AVMetadataObjectRef>& metadataObjects, const avfoundation::AVCaptureConnectionRef&) {
    // Stored at once on the metadata queue, so that a still being processed on another queue reads
    // the newest count without waiting for the main queue. It counts the objects delivered, before
    // their type is checked.
    metaObjCount->setValue(static_cast<std::int64_t>(metadataObjects.size()));
    onMainQueue([objects = metadataObjects](LMFrCameraParent& self) { self.judge(objects); });
}

// Copies the view's state into plain values, lets FaceMetadataJudge decide, then applies the
// answer to the face box and the hooks. Only the first object is looked at closely; the others
// matter through objectCount.
void LMFrCameraParent::judge(const std::vector<avfoundation::AVMetadataObjectRef>& objects) {
    const graphics::CGRect screen = uikit::UIScreen::main().bounds();
    FaceMetadataJudge::State state;
    state.hideFaceBox = hideFaceBox;
    state.hasPreviewLayer = previewLayer != nullptr;
    state.shouldAllowMultipleFaces = shouldAllowMultipleFaces;
    state.isTextureLiveness = isTextureLiveness;
    state.areaOfInterest = areaOfInterest;
    state.boundsOrigin = bounds().origin;
    state.originOffset = {originXOffset, originYOffset};
    // The shorter side does not change with rotation: a screen of 390 by 844 gives 390, and so
    // does 844 by 390.
    state.screenShorterSide = std::min(screen.width(), screen.height());
    state.minimumFaceFramePercentage = MinimumFaceFramePercentage;
    state.maximumFaceFramePercentage = MaximumFaceFramePercentage;

    FaceMetadataJudge::Metadata metadata;
    metadata.objectCount = objects.size();
    const auto first = objects.empty() ? nullptr : std::dynamic_pointer_cast<avfoundation::AVMetadataFaceObject>(objects[0]);
    metadata.firstIsFace = first && first->type() == avfoundation::AVMetadataObjectTypeFace;
    // Converts from metadata to layer coordinates only when called. It uses previewLayer
    // unchecked, so it may be called only while state.hasPreviewLayer is true, and only during
    // this method, as it captures by reference.
    metadata.convertFirst = [&]() -> std::optional<FaceMetadataJudge::Face> {
        const auto converted = std::dynamic_pointer_cast<avfoundation::AVMetadataFaceObject>(
            previewLayer->transformedMetadataObjectForMetadataObject(first));
        if (!converted) return std::nullopt;
        return FaceMetadataJudge::Face{
            converted->bounds(),
            converted->hasRollAngle() ? std::optional<double>(converted->rollAngle()) : std::nullopt,
            converted->hasYawAngle() ? std::optional<double>(converted->yawAngle()) : std::nullopt};
    };

    const auto answer = FaceMetadataJudge::judge(state, metadata);
    // The box and latestFaceFrame are updated before the hooks below run, so a subclass reacting
    // to the verdict sees this callback's frame. If an answer both clears and sets the box, the
    // new frame wins.
    if (answer.clearFaceBox) {
        if (faceFrameView) faceFrameView->setFrame(graphics::CGRectZero);
        latestFaceFrame = graphics::CGRectZero;
    }
    if (answer.faceBoxFrame) {
        if (faceFrameView) faceFrameView->setFrame(*answer.faceBoxFrame);
        // Reads the frame back from the view, so latestFaceFrame matches what is shown.
        latestFaceFrame = faceFrameView ? faceFrameView->frame() : *answer.faceBoxFrame;
    }
    if (answer.showMultipleFacesError) showMultipleFacesErrorIfNeeded();
    if (answer.angles) faceAnglesDetected(answer.angles->roll, answer.angles->yaw);
    if (answer.report) {
        faceDetectionResultIfNeeded(answer.report->faceDetected, answer.report->isFaceTooBig,
                                    answer.report->isCorrectOrientation);
    }
}

// Still capture.

avfoundation::AVCaptureVideoOrientation LMFrCameraParent::stillOrientation(uikit::UIDeviceOrientation device) {
    switch (device) {
        case uikit::UIDeviceOrientation::portrait:
        case uikit::UIDeviceOrientation::portraitUpsideDown:
        case uikit::UIDeviceOrientation::landscapeLeft:
        case uikit::UIDeviceOrientation::landscapeRight:
            // Device and video orientations name landscape by opposite sides but share raw values:
            // device landscapeLeft is 3, and so is video landscapeRight. The cast by number
            // therefore gives the matching picture, where matching by name would turn it upside
            // down.
            return static_cast<avfoundation::AVCaptureVideoOrientation>(static_cast<std::int64_t>(device));
        default:
            // Face up, face down and unknown say nothing about how the picture is turned, so a
            // fixed orientation stands in.
            return avfoundation::AVCaptureVideoOrientation::landscapeRight;
    }
}

LMFrCameraParent::CaptureContext LMFrCameraParent::captureContext() const {
    // The braces fill CaptureContext in the order its fields are declared, so reordering the
    // struct means reordering this list.
    return {bounds(), faceFrame, useFrontCamera.load(), isLivenessCropsNeeded, shouldReturnFullImageUrl};
}

void LMFrCameraParent::captureStillImage(ManualCaptureCompletion completion) {
    // Must precede captureContext() below, which copies faceFrame. Without a face box the earlier
    // faceFrame is kept.
    if (faceFrameView) faceFrame = faceFrameView->frame();
    const auto connection = imageOutput->connectionWithMediaType(AVMediaTypeVideo);
    // This failure goes to completionHandler; the completion passed in is not called.
    if (!connection) {
        reportError(error(KavoriParams::Error::unknownError, kNoConnection));
        return;
    }
    if (connection->isVideoOrientationSupported()) connection->setVideoOrientation(stillOrientation(deviceOrientation));
    // The captures are evaluated now, on the calling thread, which fixes the context to the moment
    // of the capture even if the view changes before the still arrives.
    imageOutput->captureStillImageAsynchronouslyFromConnection(
        connection, [weak = weakOf(*this), completion = std::move(completion), context = captureContext(),
                     buffers = CaptureBuffers::capture()](avfoundation::CMSampleBufferRef buffer,
                                                          std::optional<foundation::Error>) {
            withView(weak, [&](LMFrCameraParent& self) { self.stillArrived(buffer, completion, context); });
        });
}

// On the still output's queue.
void LMFrCameraParent::stillArrived(const avfoundation::CMSampleBufferRef& buffer,
                                    const ManualCaptureCompletion& completion, const CaptureContext& context) {
    // A still that arrives during a pause is dropped: neither completionHandler nor the manual
    // completion hears of it.
    if (onPause) return;
    // Queued before decoding, so the preview connection is enabled again even when the still turns
    // out unusable.
    onMainQueue([](LMFrCameraParent& self) {
        if (!self.previewLayer) return;
        if (auto connection = self.previewLayer->connection()) connection->setEnabled(true);
    });
    const auto jpeg = avfoundation::AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(buffer);
    const graphics::UIImageRef image = jpeg ? imageio::JPEGCodec::decode(*jpeg) : nullptr;
    if (!image) {
        reportError(error(KavoriParams::Error::unknownError, kStillFailed));
        return;
    }
    processCapturedImage(image, avfoundation::CMCopyDictionaryOfAttachments(buffer, avfoundation::CMAttachmentMode::shouldPropagate),
                         completion, context);
}

graphics::UIImageRef LMFrCameraParent::processCapturedImage(const graphics::UIImageRef& image,
                                                            const std::optional<foundation::Dictionary>& metadata,
                                                            ManualCaptureCompletion completion) {
    // The context is taken on the calling thread, and the call is virtual, so a subclass's
    // override of the long form runs here too.
    return processCapturedImage(image, metadata, std::move(completion), captureContext());
}

graphics::UIImageRef LMFrCameraParent::processCapturedImage(const graphics::UIImageRef& image,
                                                            const std::optional<foundation::Dictionary>& metadata,
                                                            ManualCaptureCompletion completion,
                                                            const CaptureContext& context) {
    // A picture that cannot be prepared is answered like one without a face, so that
    // the view does not stay with detection hidden.
    const auto noFace = [&] {
        // completion is copied into the task, because the task runs after this method has
        // returned. The caller hears the error before detection restarts.
        onMainQueue([completion](LMFrCameraParent& self) {
            if (completion) completion(error(KavoriParams::Error::faceNotFound, kFaceNotDetected), false);
            self.resetFaceDetection();
        });
        return graphics::UIImageRef{};
    };

    auto images = TextureLiveness::shared().cropFace(image, context.isLivenessCropsNeeded, context.isFrontCamera,
                                                     context.viewBounds, context.faceFrame);
    if (!images) return noFace();
    const std::int64_t count = metaObjCount->value();
    hideFaceBox = true;
    // The crop alone is not enough: the latest metadata callback must also have delivered at least
    // one object.
    if (count == 0) return noFace();

    // Gives an empty string when the key is missing or holds no bytes, so the check below treats
    // missing data and a failed write alike.
    const auto saved = [&](const char* key, const std::optional<foundation::Dictionary>& withMetadata) {
        const foundation::Value* data = foundation::find(*images, key);
        const foundation::Bytes* bytes = data ? data->bytes() : nullptr;
        return bytes ? GlobalMethods::shared().saveImage(*bytes, withMetadata) : std::string();
    };
    const std::string path = saved("imageData", metadata);
    std::string fullPath;
    if (!path.empty() && context.shouldReturnFullImageUrl) fullPath = saved("fullImageData", std::nullopt);
    // An empty fullPath matters only if the full image was asked for. With it asked for, a saved
    // face file and an empty fullPath end here; with it not asked for, the same two values are a
    // success.
    if (path.empty() || (context.shouldReturnFullImageUrl && fullPath.empty())) {
        // Half a result is no result: the face file goes too.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove(path, ignored);
        reportError(error(KavoriParams::Error::unknownError, kSaveFailed));
        return nullptr;
    }
    (*images)["imageUri"] = foundation::Array{path};
    // A plain string, whereas imageUri above is an array holding one path.
    if (context.shouldReturnFullImageUrl) (*images)["fullImageUri"] = fullPath;

    const foundation::Value* crop = foundation::find(*images, "imageData");
    // Decoded before the dictionary is moved into the task below, since crop points into it.
    graphics::UIImageRef faceCrop = crop && crop->bytes() ? imageio::JPEGCodec::decode(*crop->bytes()) : nullptr;
    onMainQueue([result = std::move(*images)](LMFrCameraParent& self) {
        if (self.completionHandler) self.completionHandler(std::nullopt, result);
    });
    return faceCrop;
}

graphics::UIImageRef LMFrCameraParent::imageFromSampleBuffer(const avfoundation::CMSampleBufferRef& sampleBuffer) const {
    const auto ci = avfoundation::CIImage::imageWithCVPixelBuffer(avfoundation::CMSampleBufferGetImageBuffer(sampleBuffer));
    if (!ci) return nullptr;
    // Renders the full extent of the frame, with a context made for this call.
    return avfoundation::CIContext::make()->createCGImage(*ci, ci->extent());
}

}  // namespace kavori
