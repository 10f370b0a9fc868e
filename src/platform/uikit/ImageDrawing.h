#pragma once

#include <cstdint>

#include "graphics/Geometry.h"

#include "graphics/Canvas.h"

namespace uikit {

enum class UIViewContentMode : std::int64_t;

// Draws an image's pixels into a rectangle by content mode. Internal to the views.
class ImageDrawing {
public:
    static void draw(graphics::Canvas& canvas, const graphics::UIImage& image, graphics::CGRect rect, UIViewContentMode mode);
    // Where the image lands in rect for the mode.
    static graphics::CGRect placement(graphics::CGSize image, graphics::CGRect rect, UIViewContentMode mode);
};

}  // namespace uikit
