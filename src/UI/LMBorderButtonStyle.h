#pragma once

#include <optional>

#include "UI/ClassStyle.h"
#include "graphics/UIColor.h"
#include "uikit/NSCoder.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"

namespace kavori {

// The class-level style of a bordered button class (retake, continue, proceed), kept
// as ClassStyle says: border colour, background colour, border width and title shadow
// offset, starting from the class's defaultSettings() and applied in that order; plus
// title colours and title shadow colours per state, which go straight to the class's
// appearance proxy.
//
//   kavori::LMDocReviewContinueButton::setBorderWidth(1);    // every continue button made from now on
struct BorderButtonSettings {
    std::optional<graphics::UIColor> borderColor;
    std::optional<graphics::UIColor> backgroundColor;
    std::optional<graphics::CGFloat> borderWidth;
    std::optional<graphics::CGSize> titleShadowOffset;
};

template <class Class>
class LMBorderButtonStyle : public ClassStyle<uikit::UIButton, Class, BorderButtonSettings> {
    using Style = ClassStyle<uikit::UIButton, Class, BorderButtonSettings>;
    using Style::settings;

public:
    static void setBorderColor(graphics::UIColor color) { settings().borderColor = color; }
    static void setBackgroundColor(graphics::UIColor color) { settings().backgroundColor = color; }
    static void setBorderWidth(graphics::CGFloat width) { settings().borderWidth = width; }
    static void setTitleShadowOffset(graphics::CGSize offset) { settings().titleShadowOffset = offset; }
    static void setTitleColor(std::optional<graphics::UIColor> color, uikit::UIControlState state) {
        uikit::UIButton::appearance<Class>().setTitleColor(color, state);
    }
    static void setTitleShadowColor(std::optional<graphics::UIColor> color, uikit::UIControlState state) {
        uikit::UIButton::appearance<Class>().setTitleShadowColor(color, state);
    }

    bool initWithCoder(const uikit::NSCoder& coder) override {
        if (!uikit::UIButton::initWithCoder(coder)) return false;
        const BorderButtonSettings& s = settings();
        if (s.borderColor) this->layer()->borderColor = s.borderColor;
        if (s.backgroundColor) this->layer()->backgroundColor = s.backgroundColor;
        if (s.borderWidth) this->layer()->borderWidth = *s.borderWidth;
        if (s.titleShadowOffset && this->titleLabel()) this->titleLabel()->setShadowOffset(*s.titleShadowOffset);
        return true;
    }

protected:
    LMBorderButtonStyle() = default;
};

// RGB(42, 62, 80): the framework's dark blue.
inline constexpr graphics::UIColor kKavoriDarkBlue = graphics::UIColor::rgb255(42, 62, 80);

}  // namespace kavori
