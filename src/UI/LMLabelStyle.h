#pragma once

#include <optional>

#include "graphics/UIColor.h"
#include "uikit/NSCoder.h"
#include "uikit/UIFont.h"
#include "uikit/UILabel.h"

namespace kavori {

// The class-level style of a label class: font, text alignment (only for the classes
// that offer it), text colour, shadow colour and shadow offset, each one
// process-wide value per class, empty until set, made on first use (thread-safe)
// and never shared with another class. A label of the class made from a storyboard
// archive takes the settings that hold a value, in that order; an empty setting
// leaves the storyboard's value.
//
// The setters are class methods. They hide the label's instance setters of the same
// names, so on a pointer to the class they change the class's settings:
//
//   kavori::LMTitleLabel::setFont(uikit::UIFont::boldSystemFont(20));   // titles made from now on
//
// Settings are meant for the main thread; their reads and writes are plain.
struct LabelSettings {
    std::optional<uikit::UIFont> font;
    std::optional<uikit::NSTextAlignment> textAlignment;
    std::optional<graphics::UIColor> textColor;
    std::optional<graphics::UIColor> shadowColor;
    std::optional<graphics::CGSize> shadowOffset;
};

enum class LabelAlignmentSetting { offered, notOffered };

template <class Class, LabelAlignmentSetting Alignment>
class LMLabelStyle : public uikit::UILabel {
public:
    static void setFont(uikit::UIFont font) { settings().font = std::move(font); }
    static void setTextAlignment(uikit::NSTextAlignment alignment)
        requires(Alignment == LabelAlignmentSetting::offered)
    {
        settings().textAlignment = alignment;
    }
    static void setTextColor(graphics::UIColor color) { settings().textColor = color; }
    static void setShadowColor(graphics::UIColor color) { settings().shadowColor = color; }
    static void setShadowOffset(graphics::CGSize offset) { settings().shadowOffset = offset; }

    static const LabelSettings& currentSettings() { return settings(); }

    bool initWithCoder(const uikit::NSCoder& coder) override {
        if (!uikit::UILabel::initWithCoder(coder)) return false;
        const LabelSettings& s = settings();
        if (s.font) uikit::UILabel::setFont(*s.font);
        if (s.textAlignment) uikit::UILabel::setTextAlignment(*s.textAlignment);
        if (s.textColor) uikit::UILabel::setTextColor(*s.textColor);
        if (s.shadowColor) uikit::UILabel::setShadowColor(*s.shadowColor);
        if (s.shadowOffset) uikit::UILabel::setShadowOffset(*s.shadowOffset);
        return true;
    }

protected:
    LMLabelStyle() = default;

private:
    static LabelSettings& settings() {
        static LabelSettings s;
        return s;
    }
};

}  // namespace kavori
