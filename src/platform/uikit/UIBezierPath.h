#pragma once

#include <variant>
#include <vector>

#include "graphics/Geometry.h"
#include "uikit/ProvisionalUIColor.h"
#include "uikit/UIGraphics.h"

namespace uikit {

// A path of lines, arcs and rounded rectangles in points (y down), as drawing code
// and shape layers build it. A plain value. fill() and stroke() draw into the
// current context (UIGraphicsGetCurrentContext) and do nothing without one.
//
//   auto path = UIBezierPath::rect(bounds);
//   path.append(UIBezierPath::roundedRect(hole, 10));
//   path.usesEvenOddFillRule = true;
//   path.fill(UIColor::black().withAlphaComponent(0.7));
class UIBezierPath {
public:
    struct MoveTo { graphics::CGPoint point; };
    struct LineTo { graphics::CGPoint point; };
    // Angles in radians: 0 is three o'clock; clockwise means increasing angles,
    // which run clockwise on screen because y points down.
    struct Arc {
        graphics::CGPoint center;
        graphics::CGFloat radius;
        graphics::CGFloat startAngle;
        graphics::CGFloat endAngle;
        bool clockwise;
    };
    struct Close {};
    using Element = std::variant<MoveTo, LineTo, Arc, Close>;

    UIBezierPath() = default;
    static UIBezierPath rect(graphics::CGRect rect);
    // The corner radius is limited to half the shorter side, as the platform does.
    static UIBezierPath roundedRect(graphics::CGRect rect, graphics::CGFloat cornerRadius);
    static UIBezierPath oval(graphics::CGRect rect);
    static UIBezierPath arc(graphics::CGPoint center, graphics::CGFloat radius, graphics::CGFloat startAngle,
                            graphics::CGFloat endAngle, bool clockwise);

    void moveTo(graphics::CGPoint p) { elements_.push_back(MoveTo{p}); }
    void lineTo(graphics::CGPoint p) { elements_.push_back(LineTo{p}); }
    void addArc(graphics::CGPoint center, graphics::CGFloat radius, graphics::CGFloat startAngle,
                graphics::CGFloat endAngle, bool clockwise) {
        elements_.push_back(Arc{center, radius, startAngle, endAngle, clockwise});
    }
    void close() { elements_.push_back(Close{}); }
    void append(const UIBezierPath& other) {
        elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    }

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }

    graphics::CGFloat lineWidth = 1;
    bool usesEvenOddFillRule = false;

    void fill(const graphics::UIColor& color) const;
    void stroke(const graphics::UIColor& color) const;
    // Adds the path to a cairo context's current path (for clipping and masks).
    void addToContext(cairo_t* context) const;

private:
    std::vector<Element> elements_;
};

}  // namespace uikit
