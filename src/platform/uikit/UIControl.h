#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uikit/UIView.h"

namespace uikit {

// Control states, a bit set as on the platform; normal is the empty set.
enum class UIControlState : std::uint64_t { normal = 0, highlighted = 1, disabled = 2, selected = 4 };

enum class UIControlEvent : std::uint64_t { touchDown = 1 << 0, touchUpInside = 1 << 6, valueChanged = 1 << 12 };

// A control: enabled, selected and highlighted states and target-action. Targets
// are held weakly and reached by selector (the storyboard's wiring), or a closure
// is added in code. Main thread only.
//
//   button->addTarget(screen, "closeTapped:", uikit::UIControlEvent::touchUpInside);
//   button->sendActions(uikit::UIControlEvent::touchUpInside);   // what a tap does
class UIControl : public UIView {
public:
    UIControl() = default;
    explicit UIControl(graphics::CGRect frame) : UIView(frame) {}

    std::string className() const override { return "UIControl"; }

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    // Selected and highlighted show only in state().
    virtual void setSelected(bool selected);
    virtual void setHighlighted(bool highlighted);
    UIControlState state() const;

    void addTarget(const std::shared_ptr<UIResponder>& target, std::string selector, UIControlEvent event);
    void addAction(UIControlEvent event, std::function<void(const std::shared_ptr<UIControl>&)> action);
    // The selectors wired for event, in the order they were added.
    std::vector<std::string> actionsForEvent(UIControlEvent event) const;

    // Sends the event's actions to their targets, whatever the control's state.
    void sendActions(UIControlEvent event);
    // A user's tap at the control's centre: touch-up-inside when the control is
    // enabled, visible and accepts touches, and the touch reaches it (the hit test from
    // the root of its hierarchy lands on it or inside it, so a view in front that takes
    // touches blocks it); false when the tap is refused.
    bool simulateTap();
    // Whether such a tap would reach the control now (it is not sent).
    bool canBeTapped();

    KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

protected:
    // The state changed; subclasses refresh what they show.
    virtual void stateDidChange() {}

private:
    struct Target {
        std::weak_ptr<UIResponder> target;
        std::string selector;
        std::function<void(const std::shared_ptr<UIControl>&)> closure;
        UIControlEvent event;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace uikit
