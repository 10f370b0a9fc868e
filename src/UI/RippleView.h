#pragma once

#include <functional>
#include <memory>

#include "graphics/Geometry.h"
#include "graphics/UIColor.h"

namespace uikit {
class UIView;
}

namespace kavori {

// The growth factor the gesture screen gives its ripples.
inline constexpr graphics::CGFloat kRippleGrowthFactor = 100.0;

// A coloured disc that grows out of `receiver` and fades: a ripple view with `frame`
// (in the receiver's coordinates) and `color` is added on top of the receiver's
// subviews; over `duration` seconds it scales by k in both directions, k being the
// receiver's frame width over the ripple's frame width times `scale`; then over
// `fadeDuration` seconds its alpha goes to 0; then it is removed and `completion`
// (when given) runs. Several ripples may run on one view at once. The animations run
// on the main run loop's clock; an animation that is cut short does not stop the
// chain, so the ripple is always removed and the completion always runs.
// Main thread only.
//
//   kavori::addRipple(ring, {0, 0, 120, 120}, graphics::UIColor::white(), kavori::kRippleGrowthFactor,
//                     1.0, 0.2, [weakScreen] { ... });
void addRipple(const std::shared_ptr<uikit::UIView>& receiver, graphics::CGRect frame, graphics::UIColor color,
               graphics::CGFloat scale, double duration, double fadeDuration,
               std::function<void()> completion = nullptr);

}  // namespace kavori
