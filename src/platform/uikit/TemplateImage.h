#pragma once

#include "graphics/UIColor.h"
#include "graphics/UIImage.h"

namespace uikit {

// Template drawing: an image is drawn as a mask, its alpha filled with one tint colour,
// so that one picture serves every colour a button wants. Any thread.

// Whether a view that draws `image` draws it as a template. `automaticIsTemplate`: how
// the view treats the automatic mode (a system button's image view: true).
bool drawsAsTemplate(const graphics::UIImage& image, bool automaticIsTemplate);

// The image's alpha filled with `tint` (its alpha multiplied in), same size, scale and
// tag. A grey image has no alpha, so it becomes a full rectangle of the tint.
graphics::UIImageRef tintedTemplate(const graphics::UIImage& image, const graphics::UIColor& tint);

}  // namespace uikit
