/*
 * Fills the view's bounds with one translucent colour picked by style_, which a storyboard can set
 * by name.
 */
#include "uikit/UIVisualEffectView.h"

#include <map>

#include "uikit/UIGraphics.h"

namespace uikit {

void UIVisualEffectView::draw(graphics::CGRect) {
    graphics::UIColor veil = graphics::UIColor::white().withAlphaComponent(0.6);
    switch (style_) {
    case UIBlurEffectStyle::extraLight: veil = graphics::UIColor::white().withAlphaComponent(0.8); break;
    case UIBlurEffectStyle::light: break;
    case UIBlurEffectStyle::dark: veil = graphics::UIColor::colorWithWhite(0.1, 0.7); break;
    }
    // With no current graphics context, nothing is painted.
    if (auto* context = UIGraphicsGetCurrentContext()) context->fill(bounds(), veil);
}

KeyValueResult UIVisualEffectView::setValueForKey(const std::string& key, const foundation::Value& value) {
    if (key == "effect") {
        static const std::map<std::string, UIBlurEffectStyle> names = {
            {"extraLight", UIBlurEffectStyle::extraLight}, {"light", UIBlurEffectStyle::light},
            {"dark", UIBlurEffectStyle::dark}};
        const std::string* s = value.string();
        // A non-string value or an unknown name leaves style_ unchanged.
        if (!s || !names.count(*s)) return KeyValueResult::wrongType;
        style_ = names.at(*s);
        // The renderer reuses the last drawing until it is marked stale, so without this the old
        // tone would stay on screen.
        setNeedsDisplay();
        return KeyValueResult::set;
    }
    return UIView::setValueForKey(key, value);
}

}  // namespace uikit
