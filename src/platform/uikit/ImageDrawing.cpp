/*
 * Computes where an image lands for a content mode, then draws it there clipped to the target
 * rectangle.
 */
#include "uikit/ImageDrawing.h"

#include <algorithm>

#include "uikit/UIImageView.h"

namespace uikit {

graphics::CGRect ImageDrawing::placement(graphics::CGSize image, graphics::CGRect rect, UIViewContentMode mode) {
    // An empty image would make the scale divide by zero.
    if (image.width <= 0 || image.height <= 0) return rect;
    switch (mode) {
    case UIViewContentMode::scaleToFill: return rect;
    case UIViewContentMode::scaleAspectFit:
    case UIViewContentMode::scaleAspectFill: {
        const double sx = rect.width() / image.width, sy = rect.height() / image.height;
        // A 200x100 image in a 100x100 rect has ratios 0.5 and 1: fit gives 100x50, fill gives
        // 200x100, both centred.
        const double s = mode == UIViewContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const double w = image.width * s, h = image.height * s;
        return {rect.midX() - w / 2, rect.midY() - h / 2, w, h};
    }
    case UIViewContentMode::center:
        return {rect.midX() - image.width / 2, rect.midY() - image.height / 2, image.width, image.height};
    }
    return rect;
}

void ImageDrawing::draw(graphics::Canvas& canvas, const graphics::UIImage& image, graphics::CGRect rect,
                        UIViewContentMode mode) {
    canvas.save();
    // Fill and center can overhang the rect; save and restore confine the clip to this image.
    canvas.clip(rect);
    canvas.draw(image, placement(image.size(), rect, mode));
    canvas.restore();
}

}  // namespace uikit
