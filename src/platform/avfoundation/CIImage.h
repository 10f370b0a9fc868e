#pragma once

#include <memory>

#include "avfoundation/CVPixelBuffer.h"
#include "foundation/Object.h"
#include "graphics/Geometry.h"

namespace avfoundation {

// An image recipe over a pixel buffer; here just the buffer and its extent in pixels.
class CIImage : public foundation::Object {
    struct Token {};

public:
    // Nothing without a pixel buffer.
    static std::shared_ptr<CIImage> imageWithCVPixelBuffer(const CVPixelBufferRef& buffer);
    CIImage(Token, CVPixelBufferRef buffer);

    // (0, 0, width, height).
    graphics::CGRect extent() const;
    const CVPixelBufferRef& pixelBuffer() const { return buffer_; }

private:
    CVPixelBufferRef buffer_;
};

using CIImageRef = std::shared_ptr<CIImage>;

}  // namespace avfoundation
