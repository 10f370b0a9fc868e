/*
 * Draws a spinner of eight spokes and keeps its visibility in step with whether it is animating.
 * Starting, stopping and the hide-when-stopped setting share two flags, and the hidden state
 * follows from them. Storyboard values go through the same setters in setValueForKey, so decoded
 * and coded changes behave alike. The style decides the natural size and, until a colour is set,
 * the colour too.
 */
#include "uikit/UIActivityIndicatorView.h"

#include <cmath>
#include <map>
#include <numbers>

#include "uikit/NSCoder.h"
#include "graphics/UIBezierPath.h"
#include "uikit/UIGraphics.h"

namespace uikit {

// style_ is initialised before the body runs, which intrinsicContentSize needs to pick the frame's
// size. The view starts hidden to match the flags' defaults: not animating, hidden when stopped.
UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style) : style_(style) {
    setFrame({0, 0, intrinsicContentSize().width, intrinsicContentSize().height});
    setHidden(true);
}

void UIActivityIndicatorView::setStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

graphics::UIColor UIActivityIndicatorView::color() const {
    if (color_) return *color_;
    switch (style_) {
    case UIActivityIndicatorViewStyle::whiteLarge:
    case UIActivityIndicatorViewStyle::white: return graphics::UIColor::white();
    default: return graphics::UIColor::gray();
    }
}

// Passing none returns the spinner to its style's colour.
void UIActivityIndicatorView::setColor(std::optional<graphics::UIColor> color) {
    color_ = color;
    setNeedsDisplay();
}

void UIActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, the new value is only stored, and stopAnimating acts on it later. When
    // stopped it takes effect at once, so false brings a hidden spinner back into view.
    if (!animating_) setHidden(hides);
}

graphics::CGSize UIActivityIndicatorView::intrinsicContentSize() const {
    const bool large =
        style_ == UIActivityIndicatorViewStyle::whiteLarge || style_ == UIActivityIndicatorViewStyle::large;
    return large ? graphics::CGSize{37, 37} : graphics::CGSize{20, 20};
}

void UIActivityIndicatorView::draw(graphics::CGRect) {
    auto* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const auto b = bounds();
    const double r = std::min(b.width(), b.height()) / 2;
    const auto c = color();
    // With 20 by 20 bounds r is 10, so a spoke runs from 4.5 to 9 points from the centre and is
    // about 1.67 wide. Opacity climbs from a quarter of the colour's own alpha at i = 0 to the
    // whole of it at i = 7.
    for (int i = 0; i < 8; ++i) {
        const double angle = i * std::numbers::pi / 4;
        graphics::UIBezierPath spoke;
        spoke.lineWidth = std::max(1.5, r / 6);
        spoke.lineCapStyle = graphics::CGLineCap::round;
        spoke.moveTo({b.midX() + r * 0.45 * std::cos(angle), b.midY() + r * 0.45 * std::sin(angle)});
        spoke.addLineTo({b.midX() + r * 0.9 * std::cos(angle), b.midY() + r * 0.9 * std::sin(angle)});
        context->stroke(spoke, c.withAlphaComponent(c.alphaComponent() * (0.25 + 0.75 * i / 7.0)));
    }
}

KeyValueResult UIActivityIndicatorView::setValueForKey(const std::string& key, const foundation::Value& value) {
    if (key == "style") {
        static const std::map<std::string, UIActivityIndicatorViewStyle> names = {
            {"whiteLarge", UIActivityIndicatorViewStyle::whiteLarge},
            {"white", UIActivityIndicatorViewStyle::white},
            {"gray", UIActivityIndicatorViewStyle::gray},
            {"medium", UIActivityIndicatorViewStyle::medium},
            {"large", UIActivityIndicatorViewStyle::large}};
        const std::string* s = value.string();
        // Unknown names are refused here, before names.at, which would throw on them.
        if (!s || !names.count(*s)) return KeyValueResult::wrongType;
        setStyle(names.at(*s));
        return KeyValueResult::set;
    }
    if (key == "color") {
        auto c = NSCoder::colorFromValue(value);
        if (!c) return KeyValueResult::wrongType;
        setColor(*c);
        return KeyValueResult::set;
    }
    if (key == "animating" || key == "hidesWhenStopped") {
        auto b = value.boolean();
        if (!b) return KeyValueResult::wrongType;
        if (key == "hidesWhenStopped") setHidesWhenStopped(*b);
        else if (*b) startAnimating();
        else stopAnimating();
        return KeyValueResult::set;
    }
    return UIView::setValueForKey(key, value);
}

}  // namespace uikit
