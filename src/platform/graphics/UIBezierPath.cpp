/*
 * Builds vector paths as a flat list of move, line, curve and close elements. The shape factories
 * compose the same primitives that callers use, and arcs are turned into cubic curves, so whoever
 * reads the elements meets no arc kind. The primitives share a current point and the start of the
 * open sub-path: drawing continues from the first, and closing returns to the second. The
 * rectangle, rounded rectangle and oval all run clockwise on screen.
 */
#include "graphics/UIBezierPath.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace graphics {

UIBezierPath UIBezierPath::rect(const CGRect& r) {
    const CGRect s = r.standardized();
    UIBezierPath path;
    path.moveTo({s.minX(), s.minY()});
    path.addLineTo({s.maxX(), s.minY()});
    path.addLineTo({s.maxX(), s.maxY()});
    path.addLineTo({s.minX(), s.maxY()});
    path.close();
    return path;
}

// The straight edges are not added explicitly: each addArc joins the previous arc's end to its own
// start with a line. The fourth arc ends where the path began, so close() adds no visible edge.
UIBezierPath UIBezierPath::roundedRect(const CGRect& r, CGFloat cornerRadius) {
    const CGRect s = r.standardized();
    // A 100 by 40 rectangle asked for radius 30 gets 20, which turns the short sides into half
    // circles. Standardizing first keeps the upper limit from being negative, as std::clamp
    // requires.
    const CGFloat radius = std::clamp(cornerRadius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) return rect(s);
    constexpr CGFloat pi = std::numbers::pi;
    UIBezierPath path;
    path.moveTo({s.minX() + radius, s.minY()});
    path.addArc({s.maxX() - radius, s.minY() + radius}, radius, -pi / 2, 0, true);
    path.addArc({s.maxX() - radius, s.maxY() - radius}, radius, 0, pi / 2, true);
    path.addArc({s.minX() + radius, s.maxY() - radius}, radius, pi / 2, pi, true);
    path.addArc({s.minX() + radius, s.minY() + radius}, radius, pi, 3 * pi / 2, true);
    path.close();
    return path;
}

UIBezierPath UIBezierPath::ovalInRect(const CGRect& r) {
    const CGRect s = r.standardized();
    // Four cubic quarters; kappa places the control points of a circle's quarter.
    constexpr CGFloat kappa = 0.5522847498307936;
    const CGFloat cx = s.midX(), cy = s.midY(), rx = s.width() / 2, ry = s.height() / 2;
    const CGFloat ox = rx * kappa, oy = ry * kappa;
    UIBezierPath path;
    // Starts at the rightmost point and goes through bottom, left and top. A width of 100 gives rx
    // = 50 and control offsets of about 27.6.
    path.moveTo({cx + rx, cy});
    path.addCurveTo({cx, cy + ry}, {cx + rx, cy + oy}, {cx + ox, cy + ry});
    path.addCurveTo({cx - rx, cy}, {cx - ox, cy + ry}, {cx - rx, cy + oy});
    path.addCurveTo({cx, cy - ry}, {cx - rx, cy - oy}, {cx - ox, cy - ry});
    path.addCurveTo({cx + rx, cy}, {cx + ox, cy - ry}, {cx + rx, cy - oy});
    path.close();
    return path;
}

UIBezierPath UIBezierPath::arc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    UIBezierPath path;
    path.addArc(center, radius, startAngle, endAngle, clockwise);
    return path;
}

void UIBezierPath::moveTo(CGPoint p) {
    elements_.push_back({Element::Kind::move, {p, {}, {}}});
    hasCurrentPoint_ = true;
    current_ = subpathStart_ = p;
}

void UIBezierPath::addLineTo(CGPoint p) {
    // With no current point there is nothing to draw from, so the first line only sets the start
    // of a sub-path.
    if (!hasCurrentPoint_) {
        moveTo(p);
        return;
    }
    elements_.push_back({Element::Kind::line, {p, {}, {}}});
    current_ = p;
}

void UIBezierPath::addCurveTo(CGPoint end, CGPoint control1, CGPoint control2) {
    // An empty path starts the curve at its first control point. The end comes first in the
    // parameters but last in the stored element.
    if (!hasCurrentPoint_) moveTo(control1);
    elements_.push_back({Element::Kind::curve, {control1, control2, end}});
    current_ = end;
}

void UIBezierPath::addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    constexpr CGFloat twoPi = 2 * std::numbers::pi;
    // Sweep in the direction asked for, at most one full turn, as the platform draws it.
    CGFloat sweep = endAngle - startAngle;
    if (clockwise) {
        // Going clockwise from 0 to -pi/2 gives -pi/2 + 2pi = 3pi/2, the long way round. A sweep
        // of exactly -2pi becomes a full turn, not nothing.
        if (sweep < 0) sweep = std::fmod(sweep, twoPi) + twoPi;
        sweep = std::min(sweep, twoPi);
    } else {
        if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
        sweep = std::max(sweep, -twoPi);
    }
    const CGPoint start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (hasCurrentPoint_) addLineTo(start);
    else moveTo(start);
    // Cubic segments of at most a quarter turn each.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const CGFloat step = sweep / segments;
    // Control distance along the tangents, as a fraction of the radius: about 0.5523 for a quarter
    // turn, matching the oval's kappa. An anticlockwise step makes it negative, which turns the
    // tangents round as well.
    const CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
    CGFloat a = startAngle;
    for (int i = 0; i < segments; ++i) {
        const CGFloat b = a + step;
        const CGFloat ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        addCurveTo({center.x + radius * cb, center.y + radius * sb},
                   {center.x + radius * (ca - k * sa), center.y + radius * (sa + k * ca)},
                   {center.x + radius * (cb + k * sb), center.y + radius * (sb - k * cb)});
        a = b;
    }
}

void UIBezierPath::close() {
    if (!hasCurrentPoint_) return;
    elements_.push_back({Element::Kind::close, {}});
    // The current point stays valid after closing, so a following line starts at the closed
    // sub-path's first point without a new move.
    current_ = subpathStart_;
}

// Copies geometry only: this path keeps its own line width, caps, joins and fill rule. Later
// drawing continues from the other path's current point, or from this one's if the other is empty.
void UIBezierPath::append(const UIBezierPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    if (other.hasCurrentPoint_) {
        hasCurrentPoint_ = true;
        current_ = other.current_;
        subpathStart_ = other.subpathStart_;
    }
}

CGRect UIBezierPath::bounds() const {
    CGFloat x0 = std::numeric_limits<CGFloat>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Element& e : elements_) {
        // Counts the point slots in use. The unused ones hold zeros and would wrongly stretch the
        // box to the origin.
        const int n = e.kind == Element::Kind::curve ? 3 : (e.kind == Element::Kind::close ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, e.points[i].x), x1 = std::max(x1, e.points[i].x);
            y0 = std::min(y0, e.points[i].y), y1 = std::max(y1, e.points[i].y);
        }
    }
    // The limits are still inverted when no point was seen, so an empty path gives an empty
    // rectangle rather than infinite sizes.
    if (x0 > x1) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace graphics
