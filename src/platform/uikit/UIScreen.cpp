/*
 * Holds the main screen's geometry under one mutex, so bounds and scale can be read and set from
 * different threads, while brightness is a separate atomic outside that lock.
 */
#include "uikit/UIScreen.h"

#include <algorithm>

namespace uikit {

UIScreen& UIScreen::main() {
    static auto* screen = new UIScreen();
    return *screen;
}

graphics::CGRect UIScreen::bounds() const {
    std::lock_guard lock(mutex_);
    return bounds_;
}

void UIScreen::setBounds(graphics::CGRect bounds) {
    std::lock_guard lock(mutex_);
    bounds_ = bounds;
}

graphics::CGFloat UIScreen::scale() const {
    std::lock_guard lock(mutex_);
    return scale_;
}

void UIScreen::setScale(graphics::CGFloat scale) {
    std::lock_guard lock(mutex_);
    scale_ = scale;
}

graphics::CGRect UIScreen::nativeBounds() const {
    std::lock_guard lock(mutex_);
    // One lock covers both factors, so they belong to the same moment; the defaults give 375 * 3
    // by 812 * 3, or 1125 by 2436 pixels.
    return {0, 0, bounds_.size.width * scale_, bounds_.size.height * scale_};
}

void UIScreen::setBrightness(double value) {
    brightness_ = std::clamp(value, 0.0, 1.0);
}

}  // namespace uikit
