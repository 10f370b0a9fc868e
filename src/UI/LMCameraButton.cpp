/*
 * Keeps one process-wide tint and applies it as each button is decoded, so a new setting affects
 * only buttons made afterwards.
 */
#include "UI/LMCameraButton.h"

#include "UI/LMBorderButtonStyle.h"
#include "uikit/UIClassRegistry.h"

namespace kavori {

namespace {
graphics::UIColor& tintSetting() {
    // Built on first use, so a host may set the tint before any button exists.
    static graphics::UIColor tint = kKavoriDarkBlue;
    return tint;
}
}  // namespace

void LMCameraButton::setImageTintColor(graphics::UIColor color) { tintSetting() = color; }

graphics::UIColor LMCameraButton::imageTintColor() { return tintSetting(); }

bool LMCameraButton::initWithCoder(const uikit::NSCoder& coder) {
    if (!uikit::UIButton::initWithCoder(coder)) return false;
    setTintColor(tintSetting());
    return true;
}

}  // namespace kavori

using kavori::LMCameraButton;
UIKIT_REGISTER_VIEW(LMCameraButton);
