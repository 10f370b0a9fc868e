#pragma once

#include "uikit/UIView.h"

namespace uikit {

enum class UIBlurEffectStyle : std::int64_t { extraLight = 0, light = 1, dark = 2 };

// A blur over what lies beneath. The stand-in draws a frosted veil of the style's
// tone rather than blurring. Storyboard key: effect ("extraLight", "light", "dark").
// Main thread only.
class UIVisualEffectView : public UIView {
public:
    explicit UIVisualEffectView(UIBlurEffectStyle style = UIBlurEffectStyle::light) : style_(style) {}
    static std::shared_ptr<UIVisualEffectView> make(UIBlurEffectStyle style, graphics::CGRect frame) {
        auto v = std::make_shared<UIVisualEffectView>(style);
        v->setFrame(frame);
        return v;
    }

    std::string className() const override { return "UIVisualEffectView"; }

    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect rect) override;
    KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

private:
    UIBlurEffectStyle style_;
};

}  // namespace uikit
