#pragma once

#include "graphics/Geometry.h"

namespace uikit {

// A 2-D affine transform as the platform writes it: x' = a x + c y + tx,
// y' = b x + d y + ty. Views apply it about their centre.
struct CGAffineTransform {
    graphics::CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr CGAffineTransform makeScale(graphics::CGFloat sx, graphics::CGFloat sy) {
        return {sx, 0, 0, sy, 0, 0};
    }

    bool isIdentity() const { return *this == CGAffineTransform{}; }

    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

}  // namespace uikit
