#include "avfoundation/AVCaptureStillImageOutput.h"

#include <ctime>

#include "avfoundation/AVCaptureSession.h"
#include "avfoundation/CaptureError.h"
#include "avfoundation/SensorGeometry.h"
#include "imageio/CGImageProperties.h"
#include "imageio/JPEGCodec.h"

namespace avfoundation {

namespace {

// The camera's own encoding quality for stills.
constexpr double kStillQuality = 0.92;

std::string exifDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

foundation::Dictionary stillAttachments(int width, int height, int exifOrientation) {
    const std::string date = exifDateNow();
    foundation::Dictionary exif{
        {"PixelXDimension", width},
        {"PixelYDimension", height},
        {"DateTimeOriginal", date},
        {"DateTimeDigitized", date},
    };
    foundation::Dictionary tiff{
        {"Orientation", exifOrientation},
        {"Make", "Kavori"},
        {"Model", "Camera stand-in"},
        {"DateTime", date},
    };
    return {
        {imageio::kCGImagePropertyOrientation, exifOrientation},
        {imageio::kCGImagePropertyExifDictionary, std::move(exif)},
        {imageio::kCGImagePropertyTIFFDictionary, std::move(tiff)},
    };
}

}  // namespace

std::shared_ptr<AVCaptureStillImageOutput> AVCaptureStillImageOutput::make() {
    return std::make_shared<AVCaptureStillImageOutput>(Token{});
}

AVCaptureStillImageOutput::AVCaptureStillImageOutput(Token)
    : settings_{{AVVideoCodecKey, AVVideoCodecJPEG}}, queue_(foundation::DispatchQueue::serial("still image output queue")) {}

foundation::Dictionary AVCaptureStillImageOutput::outputSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void AVCaptureStillImageOutput::setOutputSettings(foundation::Dictionary settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

void AVCaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(const AVCaptureConnectionRef& connection,
                                                                             CompletionHandler handler) {
    std::shared_ptr<const CaptureFrame> frame;
    std::optional<foundation::Error> failure;
    if (!connection || connection != this->connection() || !connection->isAttached()) {
        failure = captureError(AVError::unknown, "The connection does not belong to this output");
    } else if (!connection->isActive()) {
        failure = captureError(AVError::sessionNotRunning, "The capture session is not running");
    }
    // The picture is the frame the sensor holds at the moment of the request.
    if (!failure) {
        if (auto session = connection->session()) frame = session->latestFrame();
        if (!frame) failure = captureError(AVError::unknown, "No frame has arrived yet");
    }
    const auto orientation = connection ? connection->videoOrientation() : AVCaptureVideoOrientation::landscapeRight;
    queue_->async([frame, failure, orientation, handler = std::move(handler)] {
        if (failure) {
            handler(nullptr, failure);
            return;
        }
        const auto tag = SensorGeometry::stillOrientation(orientation);
        auto image = graphics::UIImage::make(frame->pixels, 1, tag);
        auto jpeg = image ? imageio::JPEGCodec::encode(*image, kStillQuality) : std::nullopt;
        if (!jpeg) {
            handler(nullptr, captureError(AVError::unknown, "The still could not be encoded"));
            return;
        }
        handler(CMSampleBuffer::makeStill(std::move(*jpeg),
                                          stillAttachments(frame->pixels.cols, frame->pixels.rows,
                                                           graphics::exifOrientation(tag)),
                                          frame->timestamp),
                std::nullopt);
    });
}

std::optional<foundation::Bytes> AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(
    const CMSampleBufferRef& buffer) {
    if (!buffer) return std::nullopt;
    return buffer->jpegData();
}

}  // namespace avfoundation
