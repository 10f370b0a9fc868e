#pragma once

#include <optional>

#include "uikit/UIView.h"

namespace uikit {

// The platform's indicator styles with their raw values.
enum class UIActivityIndicatorViewStyle : std::int64_t { whiteLarge = 0, white = 1, gray = 2, medium = 100, large = 101 };

// A spinner: a style, a colour and an animating flag; hidden while stopped when
// hidesWhenStopped. Storyboard keys: style ("whiteLarge", "white", "gray", "medium",
// "large"), color, animating, hidesWhenStopped. Main thread only.
class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::medium);

    std::string className() const override { return "UIActivityIndicatorView"; }

    UIActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(UIActivityIndicatorViewStyle style);
    // The style's colour until one is set.
    graphics::UIColor color() const;
    void setColor(std::optional<graphics::UIColor> color);
    void startAnimating();
    void stopAnimating();
    void setHidesWhenStopped(bool hides);

    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect rect) override;
    graphics::CGSize intrinsicContentSize() const override;
    KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

private:
    UIActivityIndicatorViewStyle style_;
    std::optional<graphics::UIColor> color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace uikit
