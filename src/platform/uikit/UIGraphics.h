#pragma once

#include "graphics/Canvas.h"

namespace uikit {

// The current drawing context, as the platform keeps it: a stack of canvases (user
// space in points, y down). The view renderer pushes one around each view's draw();
// draw code asks for it and draws nothing when there is none. Main thread.
//
//   void MyView::draw(graphics::CGRect rect) {
//       auto* context = uikit::UIGraphicsGetCurrentContext();
//       if (!context) return;
//       context->fill(graphics::UIBezierPath::ovalInRect(rect), graphics::UIColor::red());
//   }
using CGContextRef = graphics::Canvas*;

CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef context);
void UIGraphicsPopContext();

}  // namespace uikit
