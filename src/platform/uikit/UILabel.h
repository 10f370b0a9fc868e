#pragma once

#include <optional>
#include <string>

#include "uikit/UIFont.h"
#include "uikit/UIView.h"

namespace uikit {

enum class NSTextAlignment : std::int64_t { left = 0, center = 1, right = 2, justified = 3, natural = 4 };

// A label: one text in a font, colour and alignment, with an optional text shadow.
// Drawn with pango; several lines when numberOfLines is 0 or above 1 (wrapped at
// words). Storyboard keys: text, font, textColor, textAlignment ("left", "center",
// "right", "justified", "natural" or the raw value), shadowColor, shadowOffset,
// numberOfLines. Main thread only.
class UILabel : public UIView {
public:
    // Labels let touches through to what lies behind, as on the platform.
    UILabel() { setUserInteractionEnabled(false); }
    explicit UILabel(graphics::CGRect frame) : UIView(frame) { setUserInteractionEnabled(false); }
    static std::shared_ptr<UILabel> make(graphics::CGRect frame = {}) { return std::make_shared<UILabel>(frame); }

    std::string className() const override { return "UILabel"; }

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text);
    const UIFont& font() const { return font_; }
    void setFont(UIFont font);
    const graphics::UIColor& textColor() const { return textColor_; }
    void setTextColor(graphics::UIColor color);
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    const std::optional<graphics::UIColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<graphics::UIColor> color);
    graphics::CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(graphics::CGSize offset);
    void setNumberOfLines(std::int64_t lines);

    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect rect) override;
    graphics::CGSize intrinsicContentSize() const override;
    KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

private:
    std::optional<std::string> text_;
    UIFont font_ = UIFont::defaultLabelFont();
    graphics::UIColor textColor_ = graphics::UIColor::black();
    NSTextAlignment textAlignment_ = NSTextAlignment::natural;
    std::optional<graphics::UIColor> shadowColor_;
    graphics::CGSize shadowOffset_{0, -1};
    std::int64_t numberOfLines_ = 1;
};

}  // namespace uikit
