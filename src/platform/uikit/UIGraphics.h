#pragma once

#include "graphics/Geometry.h"

// cairo's drawing context, named here so that headers need not include cairo.
typedef struct _cairo cairo_t;

namespace uikit {

// The current drawing context, as the platform keeps it: a stack of cairo contexts
// (user space in points, y down). The view renderer pushes one around each view's
// draw(); draw code asks for it and does nothing when there is none. Main thread.
using CGContextRef = cairo_t*;

CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef context);
void UIGraphicsPopContext();

}  // namespace uikit
