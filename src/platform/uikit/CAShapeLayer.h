#pragma once

#include <optional>

#include "uikit/CALayer.h"
#include "uikit/UIBezierPath.h"

namespace uikit {

// A layer that fills and strokes a path; used as a view's mask (a circle for the
// ripple). Main thread only.
class CAShapeLayer : public CALayer {
public:
    UIBezierPath path;
    std::optional<graphics::UIColor> fillColor = graphics::UIColor::black();
    std::optional<graphics::UIColor> strokeColor;
    graphics::CGFloat lineWidth = 1;
    bool evenOddFillRule = false;

    void drawInContext(cairo_t* cr) const override;
};

}  // namespace uikit
