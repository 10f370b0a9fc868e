#pragma once

#include <memory>
#include <optional>

#include "avfoundation/CVPixelBuffer.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"

namespace avfoundation {

// What the platform calls the attachment modes; only propagating attachments exist here.
enum class CMAttachmentMode { shouldNotPropagate = 0, shouldPropagate = 1 };

// One delivered sample: a video frame (its pixel buffer) or a still (its JPEG bytes),
// with its presentation time and attachments. Immutable; any thread.
//
// A still carries the capture metadata as propagating attachments: "Orientation" (the
// EXIF orientation, 1...8), "{Exif}" and "{TIFF}" dictionaries.
class CMSampleBuffer : public foundation::Object {
    struct Token {};

public:
    static std::shared_ptr<CMSampleBuffer> makeVideo(CVPixelBufferRef pixels, foundation::Duration time);
    static std::shared_ptr<CMSampleBuffer> makeStill(foundation::Bytes jpeg, foundation::Dictionary attachments,
                                                     foundation::Duration time);
    CMSampleBuffer(Token, CVPixelBufferRef pixels, std::optional<foundation::Bytes> jpeg,
                   foundation::Dictionary attachments, foundation::Duration time);

    // None for a still.
    const CVPixelBufferRef& imageBuffer() const { return pixels_; }
    // None for a video frame.
    const std::optional<foundation::Bytes>& jpegData() const { return jpeg_; }
    foundation::Duration presentationTimeStamp() const { return time_; }
    // None when there are no attachments of that mode (the platform's null dictionary).
    std::optional<foundation::Dictionary> attachments(CMAttachmentMode mode) const;

private:
    CVPixelBufferRef pixels_;
    std::optional<foundation::Bytes> jpeg_;
    foundation::Dictionary attachments_;
    foundation::Duration time_;
};

using CMSampleBufferRef = std::shared_ptr<CMSampleBuffer>;

// The platform's free functions, for code that reads like it.
inline CVPixelBufferRef CMSampleBufferGetImageBuffer(const CMSampleBufferRef& buffer) {
    return buffer ? buffer->imageBuffer() : nullptr;
}
inline std::optional<foundation::Dictionary> CMCopyDictionaryOfAttachments(const CMSampleBufferRef& buffer,
                                                                          CMAttachmentMode mode) {
    return buffer ? buffer->attachments(mode) : std::nullopt;
}

}  // namespace avfoundation
