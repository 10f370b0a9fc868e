#pragma once

#include <atomic>
#include <mutex>

#include "graphics/Geometry.h"

namespace uikit {

// The main screen: bounds in points, scale, native bounds in pixels and brightness.
// A phone-sized portrait screen by default; the host or a test may change it.
// Brightness is read and written from any thread.
class UIScreen {
public:
    static UIScreen& main();

    graphics::CGRect bounds() const;
    void setBounds(graphics::CGRect bounds);
    graphics::CGFloat scale() const;
    void setScale(graphics::CGFloat scale);
    // bounds times scale.
    graphics::CGRect nativeBounds() const;

    // 0 to 1; values outside are clamped.
    double brightness() const { return brightness_.load(); }
    void setBrightness(double value);

private:
    UIScreen() = default;

    mutable std::mutex mutex_;
    graphics::CGRect bounds_{0, 0, 375, 812};
    graphics::CGFloat scale_ = 3;
    std::atomic<double> brightness_{0.5};
};

}  // namespace uikit
