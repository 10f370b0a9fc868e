/*
 * Answers still requests from the session's latest frame, or from the next frame when none has
 * arrived yet. A request is checked against its connection, then either passed straight to
 * answer() or parked in pending_ until frameArrived() or sessionStopped() empties that list. Every
 * outcome, success or failure, goes through answer(), which puts the encoding and the handler call
 * on queue_. The mutex guards settings_ and pending_.
 */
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

// Formats the current local time with colons in the date part as well, as EXIF requires. The text
// takes 19 characters plus the terminator, so it fits the 32-byte buffer. localtime_r fills the
// caller's own struct, so other threads' time calls cannot overwrite it.
std::string exifDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

// Width and height are those of the unturned sensor frame: a 1280 x 720 portrait still reports
// 1280 x 720, with orientation 6 telling viewers to turn it. The orientation is written at the top
// level and in the TIFF part, and both must agree.
foundation::Dictionary stillAttachments(int width, int height, int exifOrientation) {
    // Read once so that the three date entries cannot differ by a second.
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

// The settings are only stored and returned; answer() encodes JPEG at kStillQuality without
// consulting them.
void AVCaptureStillImageOutput::setOutputSettings(foundation::Dictionary settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

void AVCaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(const AVCaptureConnectionRef& connection,
                                                                             CompletionHandler handler) {
    if (!connection || connection != this->connection() || !connection->isAttached()) {
        // The connection may be null here, so its orientation cannot be read. Any value will do,
        // because answer() ignores the orientation when it is given a failure.
        answer(nullptr, AVCaptureVideoOrientation::landscapeRight, std::move(handler),
               captureError(AVError::unknown, "The connection does not belong to this output"));
        return;
    }
    if (!connection->isActive()) {
        answer(nullptr, connection->videoOrientation(), std::move(handler),
               captureError(AVError::sessionNotRunning, "The capture session is not running"));
        return;
    }
    // The picture is the frame the sensor holds at the moment of the request, or the
    // next one when none has arrived since the session started.
    auto session = connection->session();
    auto frame = session ? session->latestFrame() : nullptr;
    // Held to the end of the call to protect pending_. Calling answer() under it does not lock
    // again, since answer() only queues a task.
    std::lock_guard lock(mutex_);
    if (!frame) {
        // The orientation is stored with the request, so turning the connection before the next
        // frame does not change this still.
        pending_.push_back({connection->videoOrientation(), std::move(handler)});
        return;
    }
    answer(frame, connection->videoOrientation(), std::move(handler), std::nullopt);
}

void AVCaptureStillImageOutput::frameArrived(const std::shared_ptr<const CaptureFrame>& frame,
                                             AVCaptureDevicePosition) {
    // Swapping the list out under the lock gives each waiting request one answer, and all of them
    // share this frame. Requests made afterwards start a new list.
    std::vector<Pending> waiting;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        waiting.swap(pending_);
    }
    for (auto& p : waiting) answer(frame, p.orientation, std::move(p.handler), std::nullopt);
}

// Fails whatever is still waiting, so no handler is left uncalled and no old request is met by a
// frame of a later run.
void AVCaptureStillImageOutput::sessionStopped() {
    std::vector<Pending> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(pending_);
    }
    for (auto& p : waiting) {
        answer(nullptr, p.orientation, std::move(p.handler),
               captureError(AVError::sessionNotRunning, "The capture session stopped before the still was taken"));
    }
}

void AVCaptureStillImageOutput::answer(std::shared_ptr<const CaptureFrame> frame, AVCaptureVideoOrientation orientation,
                                       CompletionHandler handler, std::optional<foundation::Error> failure) {
    // The task owns the frame, failure and handler and does not capture this, so it needs nothing
    // from the output's members when it runs.
    queue_->async([frame = std::move(frame), failure = std::move(failure), orientation, handler = std::move(handler)] {
        if (failure || !frame) {
            handler(nullptr, failure);
            return;
        }
        const auto tag = SensorGeometry::stillOrientation(orientation);
        // The orientation goes in as a tag and the pixels stay as the sensor delivered them, which
        // is why the attachments below use the frame's own columns and rows.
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
