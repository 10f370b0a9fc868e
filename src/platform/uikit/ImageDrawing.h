#pragma once

#include <cstdint>

#include "graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace graphics {
class UIImage;
}

namespace uikit {

enum class UIViewContentMode : std::int64_t;

// Draws an image's pixels into a rectangle by content mode. Internal to the views.
class ImageDrawing {
public:
    static void draw(cairo_t* cr, const graphics::UIImage& image, graphics::CGRect rect, UIViewContentMode mode);
    // Where the image lands in rect for the mode.
    static graphics::CGRect placement(graphics::CGSize image, graphics::CGRect rect, UIViewContentMode mode);
};

}  // namespace uikit
