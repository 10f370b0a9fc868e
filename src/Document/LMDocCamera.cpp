/*
 * Runs the document camera from the permission request to a saved crop. Once access is given,
 * setupSession builds a session with the back camera, the still output and a preview layer.
 * captureImage then asks for a still, whose handler on the output's queue crops, encodes and saves
 * it through processCapturedImage and cropStill. Outcomes of starting and capturing go through
 * report, which hops to the main queue, so completionHandler is not entered from the still queue.
 * cropStill touches no view state, which is what lets it run off the main thread.
 */
#include "Document/LMDocCamera.h"

#include <cmath>
#include <cstdio>

#include "Core/CameraPermission.h"
#include "Core/GlobalMethods.h"
#include "Document/DocumentCropGeometry.h"
#include "graphics/Canvas.h"
#include "imageio/JPEGCodec.h"
#include "imageio/JPEGRegionDecoder.h"
#include "uikit/UIClassRegistry.h"

namespace kavori {

namespace {

using avfoundation::AVMediaTypeVideo;

// The first four texts reach the host, all under unknownError, so the text alone tells these
// failures apart. kNoConnection and kNoStill differ only in a capital letter. kTorchFailed is
// printed, not reported.
const char* const kNoConnection = "Error capturing image";
const char* const kNoStill = "Error capturing Image";
const char* const kUndecodable = "Error while capturing image";
const char* const kSaveFailed = "Error saving image";
const char* const kTorchFailed = "KavoriSDK: Error toggling flash";

foundation::Error error(KavoriParams::Error code, const std::string& message) {
    return GlobalMethods::shared().getNSError(message, code);
}

// Needs a view already owned by a shared_ptr: shared_from_this throws otherwise, so nothing that
// ends here may be called from a constructor.
std::weak_ptr<LMDocCamera> weakOf(LMDocCamera& view) {
    return std::static_pointer_cast<LMDocCamera>(view.shared_from_this());
}

}  // namespace

LMDocCamera::LMDocCamera() = default;
LMDocCamera::LMDocCamera(graphics::CGRect frame) : uikit::UIView(frame) {}
LMDocCamera::~LMDocCamera() = default;

bool LMDocCamera::initWithCoder(const uikit::NSCoder& coder) { return uikit::UIView::initWithCoder(coder); }

// Leaves completionHandler alone: a failed start is told to whatever handler is set when the
// queued report runs, by default one that does nothing.
void LMDocCamera::initWithFrontCam(bool) {
    if (!captureSession->isRunning()) requestAccessAndStart();
}

void LMDocCamera::awakeFromNib() {
    uikit::UIView::awakeFromNib();
    if (!captureSession->isRunning()) requestAccessAndStart();
}

// On a running camera this only swaps the handler. A still already on its way then reports to the
// new one, because report looks the handler up late.
void LMDocCamera::startCamera(CameraCompletion completion) {
    completionHandler = std::move(completion);
    if (!captureSession->isRunning()) requestAccessAndStart();
}

// The handler is tested before the call because startCamera may have stored an empty
// std::function, and calling that would throw.
void LMDocCamera::report(std::optional<foundation::Error> e, std::optional<foundation::Dictionary> result) {
    foundation::DispatchQueue::main()->async([weak = weakOf(*this), e = std::move(e), result = std::move(result)] {
        auto self = weak.lock();
        if (self && self->completionHandler) self->completionHandler(e, result);
    });
}

void LMDocCamera::requestAccessAndStart() {
    // These callbacks capture nothing and are given the view as an argument, so they carry no
    // pointer of their own that could outlive it while the user decides.
    const auto start = [](LMDocCamera& view) { view.setupSession(); };
    checkCameraPermission(*this, start, start,
                          [](LMDocCamera& view, foundation::Error e) { view.report(std::move(e), std::nullopt); });
}

// Leaves early when a device or its input is missing. The session is then new and not running, so
// a later start tries again from the beginning.
void LMDocCamera::setupSession() {
    // Checked again although the callers did: two starts can both be waiting for the permission
    // answer, and the second must not replace the session the first set running.
    if (captureSession->isRunning()) return;
    captureSession = avfoundation::AVCaptureSession::make();
    captureSession->setSessionPreset(avfoundation::AVCaptureSessionPresetHigh);

    // The first device at the back wins. It is searched by position because the default video
    // device need not be the one this view films with.
    avfoundation::AVCaptureDeviceRef back;
    for (const auto& device : avfoundation::AVCaptureDevice::devices()) {
        if (device->position() == avfoundation::AVCaptureDevicePosition::back) {
            back = device;
            break;
        }
    }
    if (!back) {
        report(error(KavoriParams::Error::cameraSetupFailed, ""), std::nullopt);
        return;
    }
    camera = back;

    auto input = avfoundation::AVCaptureDeviceInput::deviceInputWithDevice(camera);
    if (!input.hasValue()) {
        // Reported as well as printed: a silent black preview is the failure users meet most.
        std::printf("Unable to setup Camera\n");
        std::fflush(stdout);
        report(error(KavoriParams::Error::cameraSetupFailed, ""), std::nullopt);
        return;
    }
    if (captureSession->canAddInput(input.value())) {
        captureSession->addInput(input.value());
        activeInput = input.value();
    }
    // The still must arrive as JPEG, since processCapturedImage takes JPEG data out of the sample
    // buffer and cropStill reads its header.
    imageOutput->setOutputSettings({{avfoundation::AVVideoCodecKey, avfoundation::AVVideoCodecJPEG}});
    if (captureSession->canAddOutput(imageOutput)) captureSession->addOutput(imageOutput);

    previewLayer = avfoundation::AVCaptureVideoPreviewLayer::layerWithSession(captureSession);
    previewLayer->setVideoGravity(avfoundation::AVLayerVideoGravityResizeAspectFill);
    if (auto connection = previewLayer->connection()) {
        connection->setVideoOrientation(avfoundation::AVCaptureVideoOrientation::portrait);
    }
    layer()->addSublayer(previewLayer);
    previewLayer->setFrame(frame());

    if (!captureSession->isRunning()) captureSession->startRunning();
    captureBuffers_.cameraStarted();
}

// Does nothing before setupSession has made the layer or after stopCamera has dropped it.
void LMDocCamera::updateCameraOrientation() {
    if (previewLayer) previewLayer->setFrame(bounds());
}

// Dropping the layer also turns later calls of updateCameraOrientation, and a preview re-enabling
// still queued by a capture, into no-ops.
void LMDocCamera::stopCamera() {
    captureSession->stopRunning();
    for (const auto& input : captureSession->inputs()) captureSession->removeInput(input);
    if (previewLayer) {
        previewLayer->removeFromSuperlayer();
        previewLayer.reset();
    }
    captureBuffers_.letGoOnceGone(*this);
}

void LMDocCamera::didMoveToWindow() {
    uikit::UIView::didMoveToWindow();
    // UIKit calls this on entering a window as well; only a missing window means the view has
    // left.
    if (!window()) captureBuffers_.letGoOnceGone(*this);
}

void LMDocCamera::captureImage() {
    const auto connection = imageOutput->connectionWithMediaType(AVMediaTypeVideo);
    if (!connection) {
        report(error(KavoriParams::Error::unknownError, kNoConnection), std::nullopt);
        return;
    }
    // Read here, on the main thread, because the screen writes these plain members there; reading
    // them in the handler would be a data race and could mix old and new values.
    const graphics::CGSize bounds = this->bounds().size;
    const graphics::CGRect cropRect{cardOrigin, {middleViewWidth, middleViewHeight}};
    connection->setVideoOrientation(avfoundation::AVCaptureVideoOrientation::portrait);
    // The handler ignores the error it is given: a failed capture shows as a missing buffer or
    // missing JPEG data and is reported as kNoStill.
    imageOutput->captureStillImageAsynchronouslyFromConnection(
        connection, [weak = weakOf(*this), bounds, cropRect, buffers = CaptureBuffers::capture()](
                        avfoundation::CMSampleBufferRef buffer, std::optional<foundation::Error>) {
            // Held strongly through the processing so the view cannot go midway. If it is already
            // gone, the still is dropped with no file and no report.
            auto self = weak.lock();
            if (!self) return;
            self->processCapturedImage(buffer, bounds, cropRect);
            // Let go of the view on the main thread, never on the still queue.
            if (!foundation::RunLoop::isMainThread()) foundation::DispatchQueue::main()->async([keep = std::move(self)] {});
        });
}

namespace {

// The crop drawn as the geometry says, from the whole picture or from the part of it the
// canvas reads (placed at that part's origin), and encoded at 0.9.
std::optional<foundation::Bytes> drawCrop(const graphics::UIImage& picture, const DocumentCropGeometry::Crop& crop,
                                          graphics::CGPoint partOrigin) {
    auto canvas = graphics::Canvas::make(crop.size, graphics::Canvas::Opacity::transparent, picture.scale());
    if (!canvas) return std::nullopt;
    // The clip has to come before the drawing, as it only limits what is drawn after it.
    canvas->clip(crop.visibleBand);
    // A part is shifted by its place in the picture. With imageOrigin.x = -160 and a part starting
    // at pixel 159, it is drawn at -1, so its spare column falls just left of the canvas. For the
    // whole picture partOrigin is zero.
    canvas->draw(picture, {crop.imageOrigin.x + partOrigin.x, crop.imageOrigin.y + partOrigin.y});
    const graphics::UIImageRef cropped = canvas->takeImage();
    return cropped ? imageio::JPEGCodec::encode(*cropped, 0.9) : std::nullopt;
}

// The tolerance absorbs floating-point residue from scaling: -160.0000000001 counts as whole,
// -160.5 does not.
bool isWhole(graphics::CGFloat v) { return std::abs(v - std::round(v)) < 1e-9; }

// Only the part of the still that the crop reads is decoded. Where the crop lies within
// the picture at whole pixels and the still is stored upright, its pixels are a block of
// that part and are encoded where they lie. Nothing when the part cannot be decoded
// alone (a progressive file, damaged data): the whole still is decoded then.
std::optional<foundation::Bytes> cropFromPart(const foundation::Bytes& jpeg, graphics::CGSize picture,
                                              const DocumentCropGeometry::Crop& crop) {
    const auto canvas = graphics::Canvas::pixelSize(crop.size);
    if (!canvas) return std::nullopt;
    // For a canvas of 2680 x 800 with the picture at (-160, -600) in a 3000 x 4000 still, the
    // reach starts at (159, 599) and measures 2682 x 802. A crop that shows none of the picture
    // has no reach and takes the whole-still path.
    const auto reach = DocumentCropGeometry::reach(crop, picture, canvas->width, canvas->height);
    if (!reach) return std::nullopt;
    const graphics::UIImageRef part =
        imageio::JPEGRegionDecoder::decode(jpeg.data(), jpeg.size(), {reach->x, reach->y, reach->width, reach->height});
    if (!part) return std::nullopt;
    // All these conditions are needed to skip drawing: no canvas pixel may be transparent, no
    // pixel may be blended from neighbours, and bitmap rows and columns must run as the displayed
    // ones do.
    if (reach->coversCanvas && part->imageOrientation() == graphics::UIImageOrientation::up &&
        isWhole(crop.imageOrigin.x) && isWhole(crop.imageOrigin.y)) {
        // The canvas corner in the picture, made relative to the part: 160 - 159 = 1 and 600 - 599
        // = 1 in the example above, stepping over the spare pixels. At the picture's edge there
        // are none and the result is 0.
        const cv::Rect block(static_cast<int>(std::lround(-crop.imageOrigin.x)) - reach->x,
                             static_cast<int>(std::lround(-crop.imageOrigin.y)) - reach->y, canvas->width,
                             canvas->height);
        const graphics::UIImageRef pixels = graphics::UIImage::make(part->bitmap()(block));
        return pixels ? imageio::JPEGCodec::encode(*pixels, 0.9) : std::nullopt;
    }
    return drawCrop(*part, crop, {static_cast<graphics::CGFloat>(reach->x), static_cast<graphics::CGFloat>(reach->y)});
}

}  // namespace

foundation::Expected<foundation::Bytes, foundation::Error> LMDocCamera::cropStill(const foundation::Bytes& jpeg,
                                                                                 graphics::CGSize bounds,
                                                                                 graphics::CGRect cropRect) {
    using Result = foundation::Expected<foundation::Bytes, foundation::Error>;
    const auto failed = [] { return Result::failure(error(KavoriParams::Error::unknownError, kUndecodable)); };
    // The header alone gives the size the geometry needs, so an unusable crop is refused before
    // any pixels are decoded.
    const auto header = imageio::JPEGRegionDecoder::readHeader(jpeg.data(), jpeg.size());
    if (!header) return failed();
    const graphics::CGSize picture{static_cast<graphics::CGFloat>(header->displayed.width),
                                   static_cast<graphics::CGFloat>(header->displayed.height)};
    // No bounds or no rectangle would give a drawing without size: the same failure.
    const auto crop = DocumentCropGeometry::crop(picture, bounds, cropRect);
    if (!crop) return failed();
    // Any empty answer, a failed encoding included, leads to the slower path below; the caller
    // sees an error only if that fails too.
    if (auto encoded = cropFromPart(jpeg, picture, *crop)) return std::move(*encoded);
    const graphics::UIImageRef image = imageio::JPEGCodec::decode(jpeg);
    if (!image) return failed();
    auto encoded = drawCrop(*image, *crop, {0, 0});
    if (!encoded) return failed();
    return std::move(*encoded);
}

// Every path ends in exactly one report, and the file is written only after the crop has
// succeeded.
void LMDocCamera::processCapturedImage(const avfoundation::CMSampleBufferRef& sampleBuffer, graphics::CGSize bounds,
                                       graphics::CGRect cropRect) {
    // Queued first, so the preview connection is enabled even when the still turns out unusable.
    // The layer is looked up on the main queue because stopCamera may have dropped it by then.
    foundation::DispatchQueue::main()->async([weak = weakOf(*this)] {
        auto self = weak.lock();
        if (!self || !self->previewLayer) return;
        if (auto connection = self->previewLayer->connection()) connection->setEnabled(true);
    });
    const auto jpeg = sampleBuffer ? avfoundation::AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(sampleBuffer)
                                   : std::nullopt;
    if (!jpeg) {
        report(error(KavoriParams::Error::unknownError, kNoStill), std::nullopt);
        return;
    }
    // The crop is encoded from pixels alone, so the still's attachments are carried to saveImage
    // separately.
    const auto metadata = avfoundation::CMCopyDictionaryOfAttachments(sampleBuffer, avfoundation::CMAttachmentMode::shouldPropagate);
    auto cropped = cropStill(*jpeg, bounds, cropRect);
    if (!cropped.hasValue()) {
        report(cropped.error(), std::nullopt);
        return;
    }
    // An empty path is how a failed save shows.
    const std::string path = GlobalMethods::shared().saveImage(cropped.value(), metadata);
    if (path.empty()) {
        report(error(KavoriParams::Error::unknownError, kSaveFailed), std::nullopt);
        return;
    }
    report(std::nullopt, foundation::Dictionary{{"imageUri", path}});
}

void LMDocCamera::toggleTorch() {
    const auto device = avfoundation::AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    if (!device || !device->hasTorch()) return;
    const auto fail = [] {
        std::printf("%s\n", kTorchFailed);
        std::fflush(stdout);
    };
    // AVFoundation requires the configuration lock for torch changes. Each return after this point
    // has to unlock the device again.
    if (!device->lockForConfiguration().hasValue()) {
        fail();
        return;
    }
    // Must be read before the next call, which lights the torch: read later, it would be true each
    // time and the torch could never stay on.
    const bool wasActive = device->isTorchActive();
    if (!device->setTorchModeOnWithLevel(1.0f).hasValue()) {
        fail();
        device->unlockForConfiguration();
        return;
    }
    (void)device->setTorchMode(wasActive ? avfoundation::AVCaptureTorchMode::off : avfoundation::AVCaptureTorchMode::on);
    device->unlockForConfiguration();
}

UIKIT_REGISTER_VIEW(LMDocCamera);

}  // namespace kavori
