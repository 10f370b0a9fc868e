#pragma once

#include <optional>

#include "UI/ClassStyle.h"
#include "graphics/UIColor.h"
#include "uikit/NSCoder.h"
#include "uikit/UIFont.h"
#include "uikit/UILabel.h"

namespace kavori {

// The class-level style of a label class, kept as ClassStyle says: font, text
// alignment (only for the classes that offer it), text colour, shadow colour and
// shadow offset, empty until set and applied in that order.
//
//   kavori::LMTitleLabel::setFont(uikit::UIFont::boldSystemFont(20));   // titles made from now on
struct LabelSettings {
    std::optional<uikit::UIFont> font;
    std::optional<uikit::NSTextAlignment> textAlignment;
    std::optional<graphics::UIColor> textColor;
    std::optional<graphics::UIColor> shadowColor;
    std::optional<graphics::CGSize> shadowOffset;
};

enum class LabelAlignmentSetting { offered, notOffered };

template <class Class, LabelAlignmentSetting Alignment>
class LMLabelStyle : public ClassStyle<uikit::UILabel, Class, LabelSettings> {
    using Style = ClassStyle<uikit::UILabel, Class, LabelSettings>;
    using Style::settings;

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
};

}  // namespace kavori
