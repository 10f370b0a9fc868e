/*
 * Wraps a pixel buffer as an image; the factory's null check is what lets extent() read the buffer
 * without one of its own.
 */
#include "avfoundation/CIImage.h"

namespace avfoundation {

std::shared_ptr<CIImage> CIImage::imageWithCVPixelBuffer(const CVPixelBufferRef& buffer) {
    if (!buffer) return nullptr;
    return std::make_shared<CIImage>(Token{}, buffer);
}

CIImage::CIImage(Token, CVPixelBufferRef buffer) : buffer_(std::move(buffer)) {}

graphics::CGRect CIImage::extent() const {
    return {0, 0, static_cast<double>(buffer_->width()), static_cast<double>(buffer_->height())};
}

}  // namespace avfoundation
