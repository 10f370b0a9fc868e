/*
 * Holds an optional style and colour for the whole class and lays them over the storyboard's
 * values as each spinner is decoded. Spinners that already exist keep their look when a setting
 * changes.
 */
#include "UI/LMFaceActivityIndicator.h"

#include "uikit/UIClassRegistry.h"

namespace kavori {

namespace {
struct Settings {
    std::optional<uikit::UIActivityIndicatorViewStyle> style;
    std::optional<graphics::UIColor> color;
};
Settings& settings() {
    static Settings s;
    return s;
}
}  // namespace

void LMFaceActivityIndicator::setStyle(uikit::UIActivityIndicatorViewStyle style) { settings().style = style; }
void LMFaceActivityIndicator::setColor(graphics::UIColor color) { settings().color = color; }
std::optional<uikit::UIActivityIndicatorViewStyle> LMFaceActivityIndicator::styleSetting() { return settings().style; }
std::optional<graphics::UIColor> LMFaceActivityIndicator::colorSetting() { return settings().color; }

bool LMFaceActivityIndicator::initWithCoder(const uikit::NSCoder& coder) {
    // Decoding comes first, so the settings below win over the archived values.
    if (!uikit::UIActivityIndicatorView::initWithCoder(coder)) return false;
    // The qualified name is needed: a plain setStyle would find the static setter and change the
    // class setting, not this spinner.
    if (settings().style) uikit::UIActivityIndicatorView::setStyle(*settings().style);
    if (settings().color) uikit::UIActivityIndicatorView::setColor(*settings().color);
    return true;
}

}  // namespace kavori

using kavori::LMFaceActivityIndicator;
UIKIT_REGISTER_VIEW(LMFaceActivityIndicator);
