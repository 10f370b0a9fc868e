/*
 * Draws a dimmed sheet with a rounded hole and a rim around it, reading the public properties
 * afresh at each drawing. The storyboard reaches the same properties by name through
 * setValueForKey, which checks the value's type before storing it.
 */
#include "UI/PortholeView.h"

#include "graphics/UIBezierPath.h"
#include "uikit/NSCoder.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIGraphics.h"

namespace kavori {

using graphics::UIBezierPath;

PortholeView::PortholeView() : PortholeView(graphics::CGRect{}) {}

PortholeView::PortholeView(graphics::CGRect frame) : uikit::UIView(frame) {
    // The hole must let the camera preview through.
    setOpaque(false);
}

void PortholeView::draw(graphics::CGRect rect) {
    auto* context = uikit::UIGraphicsGetCurrentContext();
    if (!context) return;
    const auto r = rect.standardized();
    const auto i = inset;
    // Overwrites the stored radius, so an earlier one does not return when isCircle is cleared.
    // Width 300 and inset 20 give (300 - 40) / 2 = 130.
    if (isCircle) innerCornerRadius = (r.width() - 2 * i) / 2;

    const auto hole = UIBezierPath::roundedRect({r.minX() + i, r.minY() + i, r.width() - 2 * i, r.height() - 2 * i},
                                                innerCornerRadius);
    auto dimmed = UIBezierPath::rect(r);
    dimmed.append(hole);
    // Under the even-odd rule a point inside both outlines counts twice and stays unfilled, which
    // makes the hole.
    dimmed.usesEvenOddFillRule = true;
    context->fill(dimmed, fillColor);

    // Stroked after the fill, so the dimming does not cover the rim's outer half.
    auto rim = hole;
    rim.lineWidth = strokeWidth;
    context->stroke(rim, strokeColor);
}

// A value of the wrong type leaves the field unchanged.
uikit::KeyValueResult PortholeView::setValueForKey(const std::string& key, const foundation::Value& value) {
    auto setNumber = [&](graphics::CGFloat& field) {
        auto n = value.number();
        if (!n) return uikit::KeyValueResult::wrongType;
        field = *n;
        return uikit::KeyValueResult::set;
    };
    auto setColor = [&](graphics::UIColor& field) {
        auto c = uikit::NSCoder::colorFromValue(value);
        if (!c) return uikit::KeyValueResult::wrongType;
        field = *c;
        return uikit::KeyValueResult::set;
    };
    if (key == "innerCornerRadius") return setNumber(innerCornerRadius);
    if (key == "inset") return setNumber(inset);
    if (key == "strokeWidth") return setNumber(strokeWidth);
    if (key == "fillColor") return setColor(fillColor);
    if (key == "strokeColor") return setColor(strokeColor);
    if (key == "isCircle") {
        auto b = value.boolean();
        if (!b) return uikit::KeyValueResult::wrongType;
        isCircle = *b;
        return uikit::KeyValueResult::set;
    }
    // Other keys go on to the base view.
    return uikit::UIView::setValueForKey(key, value);
}

}  // namespace kavori

using kavori::PortholeView;
UIKIT_REGISTER_VIEW(PortholeView);
