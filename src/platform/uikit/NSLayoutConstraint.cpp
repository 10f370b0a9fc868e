/*
 * Builds layout constraints and keeps their activation in step with the first item's constraint
 * list. A new constraint is inactive and has no effect on that list until setActive registers it.
 * Changes to the constant or to activation end in requestLayout, which marks the views concerned;
 * no frame is computed here.
 */
#include "uikit/NSLayoutConstraint.h"

#include "uikit/UIView.h"

namespace uikit {

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::make(const std::shared_ptr<UIView>& firstItem,
                                                             NSLayoutAttribute firstAttribute,
                                                             NSLayoutRelation relation,
                                                             const std::shared_ptr<UIView>& secondItem,
                                                             NSLayoutAttribute secondAttribute,
                                                             graphics::CGFloat multiplier,
                                                             graphics::CGFloat constant) {
    // The constructor is private, so std::make_shared cannot reach it and plain new is used.
    std::shared_ptr<NSLayoutConstraint> c(new NSLayoutConstraint());
    c->first_ = firstItem;
    c->firstAttribute_ = firstAttribute;
    c->relation_ = relation;
    c->second_ = secondItem;
    // Without a second item the attribute passed in is dropped, which leaves a comparison with the
    // constant alone.
    c->secondAttribute_ = secondItem ? secondAttribute : NSLayoutAttribute::notAnAttribute;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

void NSLayoutConstraint::setConstant(graphics::CGFloat constant) {
    if (constant_ == constant) return;
    constant_ = constant;
    requestLayout();
}

void NSLayoutConstraint::setActive(bool active) {
    assertMainThread("NSLayoutConstraint::setActive");
    if (active == active_) return;
    auto first = first_.lock();
    // With the first item gone there is no list to change, so the flag keeps its old value.
    if (!first) return;
    active_ = active;
    if (active) first->addConstraint(shared_from_this());
    requestLayout();
    // Removing last: the first item's list may hold the only reference to this constraint.
    if (!active) first->removeConstraint(this);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::setMultiplier(graphics::CGFloat multiplier) {
    // Deactivation may drop the first item's reference, the last one to this constraint.
    auto self = shared_from_this();
    setActive(false);
    // Everything but the multiplier is carried over. The copy is activated even if this constraint
    // was inactive before the call.
    auto copy = make(first_.lock(), firstAttribute_, relation_, second_.lock(), secondAttribute_, multiplier, constant_);
    copy->priority_ = priority_;
    copy->shouldBeArchived_ = shouldBeArchived_;
    copy->identifier_ = identifier_;
    copy->setActive(true);
    return copy;
}

void NSLayoutConstraint::requestLayout() const {
    for (const auto& item : {first_.lock(), second_.lock()}) {
        if (!item) continue;
        item->setNeedsLayout();
        // The superview is marked as well because it places the item; the item itself is marked
        // because it may be the container whose subviews the constraint positions.
        if (auto s = item->superview()) s->setNeedsLayout();
    }
}

}  // namespace uikit
