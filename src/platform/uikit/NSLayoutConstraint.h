#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "graphics/Geometry.h"

namespace uikit {

class UIView;

enum class NSLayoutAttribute {
    notAnAttribute = 0,
    left = 1,
    right = 2,
    top = 3,
    bottom = 4,
    leading = 5,
    trailing = 6,
    width = 7,
    height = 8,
    centerX = 9,
    centerY = 10,
};

enum class NSLayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// A layout constraint: firstItem.firstAttribute  relation  multiplier * secondItem.secondAttribute + constant,
// or against the constant alone when there is no second item. Items are held weakly;
// an active constraint is held by its first item. Priorities run from 1 to 1000
// (required). Changing the constant or activation asks the items' superview for a
// layout pass. Leading and trailing are left and right (left-to-right text only).
// Main thread only.
//
//   auto c = uikit::NSLayoutConstraint::make(label, NSLayoutAttribute::top, NSLayoutRelation::equal,
//                                            root, NSLayoutAttribute::top, 1, 20);
//   c->setActive(true);
class NSLayoutConstraint : public foundation::Object, public std::enable_shared_from_this<NSLayoutConstraint> {
public:
    static constexpr float kRequired = 1000;

    static std::shared_ptr<NSLayoutConstraint> make(const std::shared_ptr<UIView>& firstItem,
                                                    NSLayoutAttribute firstAttribute, NSLayoutRelation relation,
                                                    const std::shared_ptr<UIView>& secondItem,
                                                    NSLayoutAttribute secondAttribute, graphics::CGFloat multiplier,
                                                    graphics::CGFloat constant);

    std::shared_ptr<UIView> firstItem() const { return first_.lock(); }
    NSLayoutAttribute firstAttribute() const { return firstAttribute_; }
    NSLayoutRelation relation() const { return relation_; }
    std::shared_ptr<UIView> secondItem() const { return second_.lock(); }
    NSLayoutAttribute secondAttribute() const { return secondAttribute_; }
    graphics::CGFloat multiplier() const { return multiplier_; }

    graphics::CGFloat constant() const { return constant_; }
    void setConstant(graphics::CGFloat constant);
    float priority() const { return priority_; }
    void setPriority(float priority) { priority_ = priority; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    // The archiving flag (shouldBeArchived); kept and copied, not otherwise used.
    bool shouldBeArchived() const { return shouldBeArchived_; }
    void setShouldBeArchived(bool archived) { shouldBeArchived_ = archived; }

    bool isActive() const { return active_; }
    // Activation needs a first item that is alive; otherwise nothing happens.
    void setActive(bool active);

    // The multiplier cannot change in place: deactivates this constraint and returns an
    // active copy (same items, attributes, relation, constant, priority, archiving flag
    // and identifier) with the new multiplier. Whoever kept this one keeps the old one.
    std::shared_ptr<NSLayoutConstraint> setMultiplier(graphics::CGFloat multiplier);

private:
    NSLayoutConstraint() = default;
    void requestLayout() const;

    std::weak_ptr<UIView> first_;
    NSLayoutAttribute firstAttribute_ = NSLayoutAttribute::notAnAttribute;
    NSLayoutRelation relation_ = NSLayoutRelation::equal;
    std::weak_ptr<UIView> second_;
    NSLayoutAttribute secondAttribute_ = NSLayoutAttribute::notAnAttribute;
    graphics::CGFloat multiplier_ = 1;
    graphics::CGFloat constant_ = 0;
    float priority_ = kRequired;
    std::string identifier_;
    bool shouldBeArchived_ = false;
    bool active_ = false;
};

}  // namespace uikit
