#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "avfoundation/AVCaptureOutput.h"
#include "avfoundation/CMSampleBuffer.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace avfoundation {

// Still JPEG pictures of the running session. A still is the sensor's latest frame as
// it was taken (landscape, never mirrored, also for the front camera), JPEG-encoded
// with the connection's orientation as its EXIF orientation: portrait 6, portrait
// upside down 8, landscape right 1, landscape left 3. Its propagating attachments are
// the capture metadata: "Orientation", "{Exif}" (pixel size, capture dates) and
// "{TIFF}" (orientation, make, model, capture date).
//
// The still is the frame the sensor holds when it is asked for; asked before the first
// frame of a run, it is the next frame. The handler runs on the output's own serial
// queue ("still image output queue"), never inside the call; with no buffer and an
// error when the connection is not active (no camera input, not running, disabled) or
// the session stops before a frame arrives. Requested on the main thread.
//
//   output->setOutputSettings({{AVVideoCodecKey, AVVideoCodecJPEG}});
//   output->captureStillImageAsynchronouslyFromConnection(connection, [](CMSampleBufferRef b, auto error) {
//       auto jpeg = AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(b);
//   });
class AVCaptureStillImageOutput : public AVCaptureOutput {
    struct Token {};

public:
    using CompletionHandler = std::function<void(CMSampleBufferRef buffer, std::optional<foundation::Error> error)>;

    static std::shared_ptr<AVCaptureStillImageOutput> make();
    explicit AVCaptureStillImageOutput(Token);

    foundation::Dictionary outputSettings() const;
    void setOutputSettings(foundation::Dictionary settings);

    void captureStillImageAsynchronouslyFromConnection(const AVCaptureConnectionRef& connection,
                                                       CompletionHandler handler);

    // The JPEG bytes of a still's sample buffer; none for no buffer or a video frame.
    static std::optional<foundation::Bytes> jpegStillImageNSDataRepresentation(const CMSampleBufferRef& buffer);

private:
    struct Pending {
        AVCaptureVideoOrientation orientation;
        CompletionHandler handler;
    };

    void frameArrived(const std::shared_ptr<const CaptureFrame>& frame, AVCaptureDevicePosition position) override;
    void sessionStopped() override;
    // Encodes the frame (or hands on the failure) on the output's queue.
    void answer(std::shared_ptr<const CaptureFrame> frame, AVCaptureVideoOrientation orientation,
                CompletionHandler handler, std::optional<foundation::Error> failure);

    mutable std::mutex mutex_;
    foundation::Dictionary settings_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::vector<Pending> pending_;
};

using AVCaptureStillImageOutputRef = std::shared_ptr<AVCaptureStillImageOutput>;

}  // namespace avfoundation
