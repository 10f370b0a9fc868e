#pragma once

#include <memory>

#include "avfoundation/CIImage.h"
#include "foundation/Value.h"
#include "graphics/UIImage.h"

namespace avfoundation {

// Renders CIImages to bitmaps. Stateless; any thread.
//
//   auto image = CIContext::make()->createCGImage(*ci, ci->extent());   // scale 1, up
class CIContext : public foundation::Object {
    struct Token {};

public:
    static std::shared_ptr<CIContext> make(const foundation::Dictionary& options = {});
    explicit CIContext(Token) {}

    // The part of the image inside rect (pixels, origin top-left), as an image of scale 1
    // and orientation up. It may share the buffer's pixels (both are immutable). Nothing
    // when the rectangle misses the image or holds no whole pixel.
    graphics::UIImageRef createCGImage(const CIImage& image, const graphics::CGRect& rect) const;
};

}  // namespace avfoundation
