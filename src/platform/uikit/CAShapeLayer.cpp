/*
 * Fills the path first, then strokes over it.
 */
#include "uikit/CAShapeLayer.h"

namespace uikit {

void CAShapeLayer::drawInContext(graphics::Canvas& canvas) const {
    if (path.isEmpty()) return;
    if (fillColor) canvas.fill(path, *fillColor);
    if (strokeColor && lineWidth > 0) {
        // The layer's lineWidth replaces the path's own, on a copy.
        auto stroked = path;
        stroked.lineWidth = lineWidth;
        canvas.stroke(stroked, *strokeColor);
    }
}

}  // namespace uikit
