/*
 * Keeps a control's enabled, selected and highlighted flags and its list of targets, and delivers
 * events to them. A real flag change calls the stateDidChange() hook and then asks for a redraw,
 * while setting the same value does neither. Both targets and closures land in one list, which
 * sendActions() walks in the order of adding. simulateTap() goes through canBeTapped() first,
 * whereas a direct sendActions() ignores the control's state.
 */
#include "uikit/UIControl.h"

namespace uikit {

void UIControl::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    stateDidChange();
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

// Builds the set from the three flags on each call; a disabled, selected control gives 2 | 4 = 6.
UIControlState UIControl::state() const {
    std::uint64_t s = 0;
    if (highlighted_) s |= std::uint64_t(UIControlState::highlighted);
    if (!enabled_) s |= std::uint64_t(UIControlState::disabled);
    if (selected_) s |= std::uint64_t(UIControlState::selected);
    return static_cast<UIControlState>(s);
}

void UIControl::addTarget(const std::shared_ptr<UIResponder>& target, std::string selector, UIControlEvent event) {
    targets_.push_back({target, std::move(selector), nullptr, event});
}

void UIControl::addAction(UIControlEvent event, std::function<void(const std::shared_ptr<UIControl>&)> action) {
    // The empty selector keeps closures out of actionsForEvent().
    targets_.push_back({{}, {}, std::move(action), event});
}

std::vector<std::string> UIControl::actionsForEvent(UIControlEvent event) const {
    std::vector<std::string> out;
    for (const auto& t : targets_) {
        if (t.event == event && !t.selector.empty()) out.push_back(t.selector);
    }
    return out;
}

void UIControl::sendActions(UIControlEvent event) {
    assertMainThread("UIControl::sendActions");
    // The control must be owned by a shared_ptr, or shared_from_this() throws; this reference also
    // keeps it alive while its actions run.
    auto self = std::static_pointer_cast<UIControl>(shared_from_this());
    const auto copy = targets_;  // an action may add targets or release the screen
    for (const auto& t : copy) {
        if (t.event != event) continue;
        // A closure wins over a target; a target that has been released is skipped silently, and
        // so is a selector it does not have.
        if (t.closure) {
            t.closure(self);
        } else if (auto target = t.target.lock()) {
            target->performAction(t.selector, self);
        }
    }
}

bool UIControl::canBeTapped() {
    // The walk starts at the control itself, so one hidden, nearly transparent or non-interactive
    // ancestor refuses the tap.
    for (const UIView* v = this; v; v = v->superview().get()) {
        if (v->isHidden() || !v->isUserInteractionEnabled() || v->alpha() < 0.01) return false;
    }
    if (!enabled_) return false;
    // A control with no superview skips the hit test and is judged by its flags alone.
    if (superview()) {
        UIView* root = this;
        while (auto up = root->superview()) root = up.get();
        const auto centre = convertRect(bounds(), nullptr);
        auto hit = root->hitTest({centre.midX(), centre.midY()});
        // A hit on a subview counts as well, as the touch still lands inside the control.
        if (!hit || !(hit.get() == this || hit->isDescendantOf(*this))) return false;
    }
    return true;
}

bool UIControl::simulateTap() {
    if (!canBeTapped()) return false;
    sendActions(UIControlEvent::touchUpInside);
    return true;
}

KeyValueResult UIControl::setValueForKey(const std::string& key, const foundation::Value& value) {
    auto b = value.boolean();
    if (key == "enabled" || key == "selected" || key == "highlighted") {
        if (!b) return KeyValueResult::wrongType;
        if (key == "enabled") setEnabled(*b);
        else if (key == "selected") setSelected(*b);
        else setHighlighted(*b);
        return KeyValueResult::set;
    }
    // Other keys pass on the original value, so the boolean reading above does not restrict them.
    return UIView::setValueForKey(key, value);
}

}  // namespace uikit
