#pragma once

#include <optional>

#include "graphics/UIBezierPath.h"
#include "uikit/CALayer.h"

namespace uikit {

// A layer that fills and strokes a path; used as a view's mask (a circle for the
// ripple), where only its coverage counts. Main thread only.
class CAShapeLayer : public CALayer {
public:
    graphics::UIBezierPath path;
    std::optional<graphics::UIColor> fillColor = graphics::UIColor::black();
    std::optional<graphics::UIColor> strokeColor;
    graphics::CGFloat lineWidth = 1;

    void drawInContext(graphics::Canvas& canvas) const override;
};

}  // namespace uikit
