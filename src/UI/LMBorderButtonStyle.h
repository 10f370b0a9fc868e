#pragma once

#include <optional>

#include "graphics/UIColor.h"
#include "uikit/NSCoder.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"

namespace kavori {

// The class-level style of a bordered button class (retake, continue, proceed):
// border colour, background colour, border width and title shadow offset, each one
// process-wide value per class, made on first use (thread-safe) and never shared
// with another class; plus title colours and title shadow colours per state, which
// go straight to the class's appearance proxy. A button of the class made from a
// storyboard archive takes the settings that hold a value, in that order; an empty
// setting leaves the storyboard's value.
//
// The setters are class methods. They hide the button's instance setters of the
// same names, so on a pointer to the class they change the class's settings:
//
//   kavori::LMDocReviewContinueButton::setBorderWidth(1);    // every continue button made from now on
//
// Settings are meant for the main thread; their reads and writes are plain.
struct BorderButtonSettings {
    std::optional<graphics::UIColor> borderColor;
    std::optional<graphics::UIColor> backgroundColor;
    std::optional<graphics::CGFloat> borderWidth;
    std::optional<graphics::CGSize> titleShadowOffset;
};

template <class Class>
class LMBorderButtonStyle : public uikit::UIButton {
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

    // The current settings (for inspection; the setters above change them).
    static const BorderButtonSettings& currentSettings() { return settings(); }

    bool initWithCoder(const uikit::NSCoder& coder) override {
        if (!uikit::UIButton::initWithCoder(coder)) return false;
        const BorderButtonSettings& s = settings();
        if (s.borderColor) layer()->borderColor = s.borderColor;
        if (s.backgroundColor) layer()->backgroundColor = s.backgroundColor;
        if (s.borderWidth) layer()->borderWidth = *s.borderWidth;
        if (s.titleShadowOffset && titleLabel()) titleLabel()->setShadowOffset(*s.titleShadowOffset);
        return true;
    }

protected:
    LMBorderButtonStyle() = default;

private:
    static BorderButtonSettings& settings() {
        static BorderButtonSettings s = Class::defaultSettings();
        return s;
    }
};

// RGB(42, 62, 80): the framework's dark blue.
inline constexpr graphics::UIColor kKavoriDarkBlue = graphics::UIColor::rgb255(42, 62, 80);

}  // namespace kavori
