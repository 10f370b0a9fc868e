#pragma once

#include <memory>
#include <vector>

namespace uikit {

class UIView;
class NSLayoutConstraint;

// Places the constraint-driven subviews of one view from the active constraints that
// name them. Equalities are applied in order of priority (a higher priority fixes an
// attribute first; a later equality on an attribute already fixed is skipped), then
// inequalities clamp. Per axis a view needs two of position, centre, far edge and
// size; what the constraints leave open keeps the value of its current frame. The
// items a constraint refers to may be anywhere in the hierarchy; their frames are
// read in the superview's coordinates. Internal to the views; main thread.
class LayoutSolver {
public:
    static void layoutSubviews(UIView& superview);
};

}  // namespace uikit
