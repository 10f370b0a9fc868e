#pragma once

#include <cstdint>

#include "graphics/UIImage.h"

namespace kavori {

// The exact-size bilinear resize of the liveness crops, on OpenCV. No state; make one
// per resize, on any thread.
class OpenCVWrapper {
public:
    // The image's bitmap (its orientation tag ignored) resized to exactly width x height
    // pixels with bilinear interpolation, as a new image at scale 1 tagged up. Colour
    // stays four-channel with alpha ignored (the result is opaque), grey stays grey.
    // Nothing for a size that is not positive or larger than a canvas may be.
    graphics::UIImageRef processImageWithOpenCV(const graphics::UIImage& image, std::int32_t width,
                                                std::int32_t height) const;
};

}  // namespace kavori
