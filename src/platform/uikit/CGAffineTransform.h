#pragma once

#include "graphics/Geometry.h"

namespace uikit {

// A 2-D affine transform as the platform writes it: x' = a x + c y + tx,
// y' = b x + d y + ty. Views apply it about their centre.
struct CGAffineTransform {
    graphics::CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr CGAffineTransform identity() { return {}; }
    static constexpr CGAffineTransform makeScale(graphics::CGFloat sx, graphics::CGFloat sy) {
        return {sx, 0, 0, sy, 0, 0};
    }
    static constexpr CGAffineTransform makeTranslation(graphics::CGFloat x, graphics::CGFloat y) {
        return {1, 0, 0, 1, x, y};
    }

    bool isIdentity() const { return *this == CGAffineTransform{}; }
    graphics::CGPoint apply(graphics::CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

}  // namespace uikit
