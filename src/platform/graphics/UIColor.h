#pragma once

#include <algorithm>

#include "graphics/Geometry.h"

namespace graphics {

// A colour as red, green, blue and alpha components from 0 to 1 (straight, not
// premultiplied). A plain value: copy it freely, from any thread.
//
//   canvas.fill(rect, UIColor::black().withAlphaComponent(0.7));
//   UIColor rim = UIColor::rgb255(39, 174, 96);
class UIColor {
public:
    // Clear (all components 0).
    constexpr UIColor() = default;
    // Components outside 0...1 are clamped.
    constexpr UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha = 1)
        : r_(clamp(red)), g_(clamp(green)), b_(clamp(blue)), a_(clamp(alpha)) {}

    // A grey of the given white level.
    static constexpr UIColor colorWithWhite(CGFloat white, CGFloat alpha) { return {white, white, white, alpha}; }
    // Components given as 0...255 (alpha as 0...1), the way designers write them.
    static constexpr UIColor rgb255(int red, int green, int blue, CGFloat alpha = 1) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }

    // The platform's named colours.
    static constexpr UIColor black() { return {0, 0, 0, 1}; }
    static constexpr UIColor darkGray() { return colorWithWhite(1.0 / 3.0, 1); }
    static constexpr UIColor gray() { return colorWithWhite(0.5, 1); }
    static constexpr UIColor lightGray() { return colorWithWhite(2.0 / 3.0, 1); }
    static constexpr UIColor white() { return {1, 1, 1, 1}; }
    static constexpr UIColor clear() { return {0, 0, 0, 0}; }
    static constexpr UIColor red() { return {1, 0, 0, 1}; }
    static constexpr UIColor green() { return {0, 1, 0, 1}; }
    static constexpr UIColor blue() { return {0, 0, 1, 1}; }
    static constexpr UIColor yellow() { return {1, 1, 0, 1}; }
    static constexpr UIColor orange() { return {1, 0.5, 0, 1}; }

    constexpr CGFloat redComponent() const { return r_; }
    constexpr CGFloat greenComponent() const { return g_; }
    constexpr CGFloat blueComponent() const { return b_; }
    constexpr CGFloat alphaComponent() const { return a_; }

    constexpr UIColor withAlphaComponent(CGFloat alpha) const { return {r_, g_, b_, alpha}; }

    friend constexpr bool operator==(const UIColor&, const UIColor&) = default;

private:
    static constexpr CGFloat clamp(CGFloat v) { return v < 0 ? 0 : (v > 1 ? 1 : (v == v ? v : 0)); }

    CGFloat r_ = 0, g_ = 0, b_ = 0, a_ = 0;
};

}  // namespace graphics
