/*
 * Stores a label's text and style, measures the text and draws it through TextLayout. Each setter
 * saves its value and asks for a redraw. Storyboard values come in through setValueForKey(), which
 * converts them and calls the same setters, so both routes have the same effects.
 */
#include "uikit/UILabel.h"

#include <map>

#include "uikit/NSCoder.h"
#include "uikit/TextLayout.h"
#include "uikit/UIGraphics.h"

namespace uikit {

void UILabel::setText(std::optional<std::string> text) {
    text_ = std::move(text);
    setNeedsDisplay();
    // The intrinsic size depends on the text, so the superview gets a chance to place the label
    // again.
    if (auto s = superview()) s->setNeedsLayout();
}

void UILabel::setFont(UIFont font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void UILabel::setTextColor(graphics::UIColor color) {
    textColor_ = color;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::setShadowColor(std::optional<graphics::UIColor> color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void UILabel::setShadowOffset(graphics::CGSize offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(std::int64_t lines) {
    numberOfLines_ = lines;
    setNeedsDisplay();
}

graphics::CGSize UILabel::intrinsicContentSize() const {
    // Absent and empty text both measure as zero, without calling the layout code.
    if (!text_ || text_->empty()) return {0, 0};
    // The current frame width is passed to the measurement, so set the frame before relying on the
    // result.
    return TextLayout::measure(*text_, font_, frame().size.width, numberOfLines_);
}

void UILabel::draw(graphics::CGRect) {
    auto* context = UIGraphicsGetCurrentContext();
    if (!context || !text_) return;
    // The shadow goes first so that the text covers it. The default offset {0, -1} moves its box
    // from y = 0 to y = -1, one point up since y grows downwards.
    if (shadowColor_) {
        TextLayout::draw(*context, *text_, font_, *shadowColor_, textAlignment_,
                         bounds().offsetBy(shadowOffset_.width, shadowOffset_.height), numberOfLines_);
    }
    TextLayout::draw(*context, *text_, font_, textColor_, textAlignment_, bounds(), numberOfLines_);
}

KeyValueResult UILabel::setValueForKey(const std::string& key, const foundation::Value& value) {
    if (key == "text") {
        // Null is a valid value here and removes the text, whereas an empty string stays as text.
        if (value.isNull()) setText(std::nullopt);
        else if (const std::string* s = value.string()) setText(*s);
        else return KeyValueResult::wrongType;
        return KeyValueResult::set;
    }
    if (key == "font") return setConverted(value, NSCoder::fontFromValue, [this](const UIFont& f) { setFont(f); });
    if (key == "textColor") {
        return setConverted(value, NSCoder::colorFromValue, [this](graphics::UIColor c) { setTextColor(c); });
    }
    if (key == "shadowColor") {
        // Null has to be caught before the colour conversion, since it means no shadow instead of
        // a bad colour.
        if (value.isNull()) {
            setShadowColor(std::nullopt);
            return KeyValueResult::set;
        }
        return setConverted(value, NSCoder::colorFromValue, [this](graphics::UIColor c) { setShadowColor(c); });
    }
    if (key == "shadowOffset") {
        return setConverted(value, NSCoder::sizeFromValue, [this](graphics::CGSize s) { setShadowOffset(s); });
    }
    if (key == "numberOfLines") {
        return setConverted(
            value, [](const foundation::Value& v) { return v.integer(); },
            [this](std::int64_t lines) { setNumberOfLines(lines); });
    }
    if (key == "textAlignment") {
        static const std::map<std::string, NSTextAlignment> names = {{"left", NSTextAlignment::left},
                                                                     {"center", NSTextAlignment::center},
                                                                     {"right", NSTextAlignment::right},
                                                                     {"justified", NSTextAlignment::justified},
                                                                     {"natural", NSTextAlignment::natural}};
        // Names are matched exactly, including case; a string that is not in the table goes on to
        // the integer check below.
        if (const std::string* s = value.string(); s && names.count(*s)) {
            setTextAlignment(names.at(*s));
            return KeyValueResult::set;
        }
        // The range matches the enumerators, so the cast yields a declared alignment: 1 becomes
        // center, while 5 is a wrong type.
        if (auto i = value.integer(); i && *i >= 0 && *i <= 4) {
            setTextAlignment(static_cast<NSTextAlignment>(*i));
            return KeyValueResult::set;
        }
        return KeyValueResult::wrongType;
    }
    // Keys that the label does not handle itself are left to the base view.
    return UIView::setValueForKey(key, value);
}

}  // namespace uikit
