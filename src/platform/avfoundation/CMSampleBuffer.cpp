/*
 * Builds both kinds of sample on one class. A video frame sets the pixel buffer and leaves the
 * JPEG unset, a still does the reverse, and readers tell them apart by which one is present.
 */
#include "avfoundation/CMSampleBuffer.h"

namespace avfoundation {

std::shared_ptr<CMSampleBuffer> CMSampleBuffer::makeVideo(CVPixelBufferRef pixels, foundation::Duration time) {
    return std::make_shared<CMSampleBuffer>(Token{}, std::move(pixels), std::nullopt, foundation::Dictionary{}, time);
}

std::shared_ptr<CMSampleBuffer> CMSampleBuffer::makeStill(foundation::Bytes jpeg, foundation::Dictionary attachments,
                                                          foundation::Duration time) {
    return std::make_shared<CMSampleBuffer>(Token{}, nullptr, std::move(jpeg), std::move(attachments), time);
}

CMSampleBuffer::CMSampleBuffer(Token, CVPixelBufferRef pixels, std::optional<foundation::Bytes> jpeg,
                               foundation::Dictionary attachments, foundation::Duration time)
    : pixels_(std::move(pixels)), jpeg_(std::move(jpeg)), attachments_(std::move(attachments)), time_(time) {}

std::optional<foundation::Dictionary> CMSampleBuffer::attachments(CMAttachmentMode mode) const {
    // An empty dictionary counts as none, so a video frame, made with empty attachments, gives
    // nullopt in either mode. Otherwise the caller gets its own copy.
    if (mode != CMAttachmentMode::shouldPropagate || attachments_.empty()) return std::nullopt;
    return attachments_;
}

}  // namespace avfoundation
