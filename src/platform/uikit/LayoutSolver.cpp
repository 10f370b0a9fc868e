#include "uikit/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIView.h"

namespace uikit {

using graphics::CGFloat;
using graphics::CGRect;

namespace {

enum class Axis { x, y };
enum class Slot { min, center, max, size };

struct AttributeInfo {
    Axis axis;
    Slot slot;
};

std::optional<AttributeInfo> info(NSLayoutAttribute a) {
    switch (a) {
    case NSLayoutAttribute::left:
    case NSLayoutAttribute::leading: return AttributeInfo{Axis::x, Slot::min};
    case NSLayoutAttribute::right:
    case NSLayoutAttribute::trailing: return AttributeInfo{Axis::x, Slot::max};
    case NSLayoutAttribute::centerX: return AttributeInfo{Axis::x, Slot::center};
    case NSLayoutAttribute::width: return AttributeInfo{Axis::x, Slot::size};
    case NSLayoutAttribute::top: return AttributeInfo{Axis::y, Slot::min};
    case NSLayoutAttribute::bottom: return AttributeInfo{Axis::y, Slot::max};
    case NSLayoutAttribute::centerY: return AttributeInfo{Axis::y, Slot::center};
    case NSLayoutAttribute::height: return AttributeInfo{Axis::y, Slot::size};
    case NSLayoutAttribute::notAnAttribute: return std::nullopt;
    }
    return std::nullopt;
}

CGFloat valueOf(const CGRect& r, AttributeInfo a) {
    const bool x = a.axis == Axis::x;
    switch (a.slot) {
    case Slot::min: return x ? r.minX() : r.minY();
    case Slot::max: return x ? r.maxX() : r.maxY();
    case Slot::center: return x ? r.midX() : r.midY();
    case Slot::size: return x ? r.width() : r.height();
    }
    return 0;
}

// The rectangle of an item in the superview's coordinates. The superview itself is
// its bounds; any other view is converted through the hierarchy.
CGRect rectIn(const UIView& item, const UIView& superview) {
    if (&item == &superview) return superview.bounds();
    if (auto s = item.superview(); s.get() == &superview) return item.frame();
    return item.convertRect(item.bounds(), &superview);
}

struct AxisSlots {
    std::optional<CGFloat> slot[4];
    std::optional<CGFloat>& operator[](Slot s) { return slot[static_cast<int>(s)]; }
};

// Position and size on one axis from what the constraints fixed, the rest from the
// current frame (min, size).
std::pair<CGFloat, CGFloat> resolve(AxisSlots s, CGFloat currentMin, CGFloat currentSize, CGFloat intrinsic) {
    auto& mn = s[Slot::min];
    auto& mx = s[Slot::max];
    auto& c = s[Slot::center];
    auto& size = s[Slot::size];
    if (!size) {
        if (mn && mx) size = *mx - *mn;
        else if (mn && c) size = 2 * (*c - *mn);
        else if (mx && c) size = 2 * (*mx - *c);
        else size = intrinsic >= 0 ? intrinsic : currentSize;
    }
    CGFloat pos = currentMin;
    if (mn) pos = *mn;
    else if (c) pos = *c - *size / 2;
    else if (mx) pos = *mx - *size;
    return {pos, std::max<CGFloat>(0, *size)};
}

using ConstraintList = std::vector<std::shared_ptr<NSLayoutConstraint>>;

AxisSlots& slotsFor(AxisSlots (&axes)[2], Axis axis) { return axes[axis == Axis::x ? 0 : 1]; }

// The subviews placed by constraints.
std::vector<std::shared_ptr<UIView>> drivenSubviews(const UIView& superview) {
    std::vector<std::shared_ptr<UIView>> driven;
    for (const auto& s : superview.subviews()) {
        if (!s->translatesAutoresizingMaskIntoConstraints()) driven.push_back(s);
    }
    return driven;
}

// Every active constraint that may name a driven subview: those held by the subviews,
// by the superview and by its ancestors, the highest priority first (stable, so equal
// priorities keep their order).
ConstraintList constraintsInReach(const UIView& superview) {
    ConstraintList all;
    for (const auto& s : superview.subviews()) all.insert(all.end(), s->constraints().begin(), s->constraints().end());
    for (const UIView* v = &superview; v; v = v->superview().get()) {
        all.insert(all.end(), v->constraints().begin(), v->constraints().end());
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
    return all;
}

// What the constraints naming one view say about it, sorted into the three phases.
struct ViewEquations {
    AxisSlots axes[2];          // the equalities' values, the first (highest priority) per slot
    ConstraintList aspects;     // equalities between two attributes of the view itself
    ConstraintList inequalities;
};

class ViewPlacement {
public:
    ViewPlacement(const UIView& superview, const std::vector<std::shared_ptr<UIView>>& driven)
        : superview_(superview), driven_(driven) {}

    // The frame the constraints give the view now.
    CGRect frameFor(const UIView& view, const ConstraintList& all) const {
        ViewEquations eq = collect(view, all);
        solveAspects(view, eq);
        const CGRect old = view.frame();
        const auto intrinsic = view.intrinsicContentSize();
        auto [x, w] = resolve(eq.axes[0], old.origin.x, old.size.width, intrinsic.width);
        auto [y, h] = resolve(eq.axes[1], old.origin.y, old.size.height, intrinsic.height);
        CGRect frame{x, y, w, h};
        clamp(view, eq.inequalities, frame);
        return frame;
    }

private:
    bool isDriven(const UIView* v) const {
        return std::any_of(driven_.begin(), driven_.end(), [v](const auto& d) { return d.get() == v; });
    }

    // Phase one: each equality that fixes one of the view's slots from another item.
    ViewEquations collect(const UIView& view, const ConstraintList& all) const {
        ViewEquations eq;
        for (const auto& c : all) {
            auto first = c->firstItem();
            auto second = c->secondItem();
            const bool isFirst = first.get() == &view;
            const bool isSecond = !isFirst && second.get() == &view;
            if (!isFirst && !isSecond) continue;
            if (c->relation() != NSLayoutRelation::equal) {
                eq.inequalities.push_back(c);
                continue;
            }
            auto fi = info(c->firstAttribute());
            auto si = info(c->secondAttribute());
            if (!fi) continue;
            if (isFirst && second.get() == &view) {
                eq.aspects.push_back(c);  // an aspect ratio: solved once the rest is known
                continue;
            }
            std::optional<CGFloat> solved;
            AttributeInfo target = *fi;
            if (isFirst) {
                if (!second || !si) {
                    solved = c->constant();
                } else {
                    solved = c->multiplier() * valueOf(rectIn(*second, superview_), *si) + c->constant();
                }
            } else {
                if (!si || c->multiplier() == 0 || !first) continue;
                // Between two constraint-driven siblings the first item is the one placed.
                if (isDriven(first.get())) continue;
                target = *si;
                solved = (valueOf(rectIn(*first, superview_), *fi) - c->constant()) / c->multiplier();
            }
            auto& slot = slotsFor(eq.axes, target.axis)[target.slot];
            if (!slot) slot = solved;
        }
        return eq;
    }

    // Phase two: an aspect ratio fills whichever of its two slots is still open.
    static void solveAspects(const UIView& view, ViewEquations& eq) {
        for (const auto& c : eq.aspects) {
            auto fi = info(c->firstAttribute());
            auto si = info(c->secondAttribute());
            if (!fi || !si) continue;
            auto& firstSlots = slotsFor(eq.axes, fi->axis);
            auto& secondSlots = slotsFor(eq.axes, si->axis);
            auto known = [&](AxisSlots& slots, AttributeInfo a) -> std::optional<CGFloat> {
                if (slots[a.slot]) return slots[a.slot];
                if (a.slot == Slot::size && slots[Slot::min] && slots[Slot::max])
                    return *slots[Slot::max] - *slots[Slot::min];
                return std::nullopt;
            };
            const auto a = known(firstSlots, *fi);
            const auto b = known(secondSlots, *si);
            if (a && !b && c->multiplier() != 0) {
                secondSlots[si->slot] = (*a - c->constant()) / c->multiplier();
            } else if (!a) {
                const CGFloat other = b ? *b : valueOf(view.frame(), *si);
                firstSlots[fi->slot] = c->multiplier() * other + c->constant();
            }
        }
    }

    // Phase three: each violated inequality moves the frame (or sets its size) to its bound.
    void clamp(const UIView& view, const ConstraintList& inequalities, CGRect& frame) const {
        for (const auto& c : inequalities) {
            auto first = c->firstItem();
            auto second = c->secondItem();
            auto fi = info(c->firstAttribute());
            if (!fi || first.get() != &view) continue;
            auto si = info(c->secondAttribute());
            const CGFloat bound = (second && si)
                                      ? c->multiplier() * valueOf(rectIn(*second, superview_), *si) + c->constant()
                                      : c->constant();
            const CGFloat current = valueOf(frame, *fi);
            const bool violated =
                c->relation() == NSLayoutRelation::lessThanOrEqual ? current > bound : current < bound;
            if (!violated) continue;
            const CGFloat delta = bound - current;
            const bool horizontal = fi->axis == Axis::x;
            CGFloat& pos = horizontal ? frame.origin.x : frame.origin.y;
            CGFloat& len = horizontal ? frame.size.width : frame.size.height;
            switch (fi->slot) {
            case Slot::size: len = std::max<CGFloat>(0, bound); break;
            case Slot::min:
            case Slot::center:
            case Slot::max: pos += delta; break;
            }
        }
    }

    const UIView& superview_;
    const std::vector<std::shared_ptr<UIView>>& driven_;
};

}  // namespace

void LayoutSolver::layoutSubviews(UIView& superview) {
    const auto driven = drivenSubviews(superview);
    if (driven.empty()) return;
    const ConstraintList all = constraintsInReach(superview);
    const ViewPlacement placement(superview, driven);
    // A few relaxation passes let constraints between siblings (and a view's own
    // aspect ratio) settle; the scenes' constraints settle in two.
    for (int pass = 0; pass < 6; ++pass) {
        bool changed = false;
        for (const auto& view : driven) {
            const CGRect frame = placement.frameFor(*view, all);
            if (frame != view->frame()) {
                view->setFrame(frame);
                changed = true;
            }
        }
        if (!changed) break;
    }
}

}  // namespace uikit
