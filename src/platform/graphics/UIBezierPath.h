#pragma once

#include <vector>

#include "graphics/Geometry.h"

namespace graphics {

enum class CGLineCap { butt, round, square };
enum class CGLineJoin { miter, round, bevel };

// A vector path in points (y grows downwards): lines, cubic curves, arcs, closed
// sub-paths, with the stroke settings and fill rule that drawing it uses. A plain
// value; Canvas fills, strokes or clips with it.
//
//   auto dim = UIBezierPath::rect(bounds);
//   dim.append(UIBezierPath::roundedRect(hole, 10));
//   dim.usesEvenOddFillRule = true;
//   canvas.fill(dim, UIColor::black().withAlphaComponent(0.7));
class UIBezierPath {
public:
    struct Element {
        enum class Kind { move, line, curve, close } kind;
        CGPoint points[3];  // line/move: [0]; curve: control 1, control 2, end
    };

    UIBezierPath() = default;

    static UIBezierPath rect(const CGRect& rect);
    // Corners are quarter circles; the radius is limited to half the shorter side.
    static UIBezierPath roundedRect(const CGRect& rect, CGFloat cornerRadius);
    static UIBezierPath ovalInRect(const CGRect& rect);
    // Angles in radians from the positive x axis; clockwise as seen on screen.
    static UIBezierPath arc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);

    void moveTo(CGPoint p);
    void addLineTo(CGPoint p);
    void addCurveTo(CGPoint end, CGPoint control1, CGPoint control2);
    // Joins the current point to the arc's start with a line (none on an empty path).
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void close();
    void append(const UIBezierPath& other);

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The smallest rectangle holding every point and control point.
    CGRect bounds() const;

    CGFloat lineWidth = 1;
    CGLineCap lineCapStyle = CGLineCap::butt;
    CGLineJoin lineJoinStyle = CGLineJoin::miter;
    bool usesEvenOddFillRule = false;

private:
    std::vector<Element> elements_;
    bool hasCurrentPoint_ = false;
    CGPoint current_{};
    CGPoint subpathStart_{};
};

}  // namespace graphics
