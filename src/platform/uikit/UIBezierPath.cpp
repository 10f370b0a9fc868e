/*
 * Builds paths as lists of elements and replays them into cairo to fill or stroke. The factories
 * only record moves, lines, arcs and closes; no context is needed until fill() or stroke() runs.
 * Both replay through addToContext, which clipping and mask code can also call directly.
 */
#include "uikit/UIBezierPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>

#include "uikit/UIGraphics.h"

namespace uikit {

using graphics::CGFloat;

// Runs from the top left corner clockwise on screen, the same direction as roundedRect. One
// appended inside another is therefore a hole only under the even-odd rule; the winding rule would
// fill it.
UIBezierPath UIBezierPath::rect(graphics::CGRect r) {
    r = r.standardized();
    UIBezierPath p;
    p.moveTo({r.minX(), r.minY()});
    p.lineTo({r.maxX(), r.minY()});
    p.lineTo({r.maxX(), r.maxY()});
    p.lineTo({r.minX(), r.maxY()});
    p.close();
    return p;
}

UIBezierPath UIBezierPath::roundedRect(graphics::CGRect r, CGFloat radius) {
    r = r.standardized();
    // A 100 by 40 rectangle with radius 30 gets 20, which makes its short ends half circles.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) return rect(r);
    constexpr CGFloat pi = std::numbers::pi;
    UIBezierPath p;
    p.moveTo({r.minX() + radius, r.minY()});
    // Only the corners are recorded: cairo joins the current point to an arc's start with a
    // straight line, and that draws the edges. The first line is the top edge, and the last arc
    // ends back at the moveTo point.
    p.addArc({r.maxX() - radius, r.minY() + radius}, radius, -pi / 2, 0, true);
    p.addArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, pi / 2, true);
    p.addArc({r.minX() + radius, r.maxY() - radius}, radius, pi / 2, pi, true);
    p.addArc({r.minX() + radius, r.minY() + radius}, radius, pi, 3 * pi / 2, true);
    p.close();
    return p;
}

UIBezierPath UIBezierPath::oval(graphics::CGRect r) {
    r = r.standardized();
    UIBezierPath p;
    // A circle scaled into the rectangle, approximated by a polygon fine enough for
    // any screen size (a pixel is far below one step's deviation).
    constexpr int steps = 256;
    // The last step returns to the starting point. With a radius of 1000 the polygon strays from
    // the circle by less than 0.1 points.
    for (int i = 0; i <= steps; ++i) {
        const CGFloat t = 2 * std::numbers::pi * i / steps;
        const graphics::CGPoint q{r.midX() + r.width() / 2 * std::cos(t), r.midY() + r.height() / 2 * std::sin(t)};
        if (i == 0) p.moveTo(q);
        else p.lineTo(q);
    }
    p.close();
    return p;
}

UIBezierPath UIBezierPath::arc(graphics::CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                               bool clockwise) {
    UIBezierPath p;
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
}

// Adds to whatever path the context already holds. An arc that follows other elements is joined to
// them by a line unless a moveTo to its start comes first.
void UIBezierPath::addToContext(cairo_t* cr) const {
    for (const Element& e : elements_) {
        if (auto* m = std::get_if<MoveTo>(&e)) {
            cairo_move_to(cr, m->point.x, m->point.y);
        } else if (auto* l = std::get_if<LineTo>(&e)) {
            cairo_line_to(cr, l->point.x, l->point.y);
        } else if (auto* a = std::get_if<Arc>(&e)) {
            if (a->clockwise) cairo_arc(cr, a->center.x, a->center.y, a->radius, a->startAngle, a->endAngle);
            else cairo_arc_negative(cr, a->center.x, a->center.y, a->radius, a->startAngle, a->endAngle);
        } else {
            cairo_close_path(cr);
        }
    }
}

namespace {
void setSource(cairo_t* cr, const graphics::UIColor& c) {
    cairo_set_source_rgba(cr, c.redComponent(), c.greenComponent(), c.blueComponent(), c.alphaComponent());
}
}  // namespace

void UIBezierPath::fill(const graphics::UIColor& color) const {
    cairo_t* cr = UIGraphicsGetCurrentContext();
    if (!cr) return;
    cairo_save(cr);
    // cairo_save does not cover the current path, so leftovers must be dropped here or they would
    // be filled too. A path the caller was building in this context is lost.
    cairo_new_path(cr);
    addToContext(cr);
    cairo_set_fill_rule(cr, usesEvenOddFillRule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setSource(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

void UIBezierPath::stroke(const graphics::UIColor& color) const {
    cairo_t* cr = UIGraphicsGetCurrentContext();
    if (!cr) return;
    cairo_save(cr);
    cairo_new_path(cr);
    addToContext(cr);
    cairo_set_line_width(cr, lineWidth);
    setSource(cr, color);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace uikit
