#pragma once

#include <string>

#include <cstdint>

#include "graphics/Geometry.h"
#include "graphics/UIColor.h"
#include "uikit/UIFont.h"

#include "graphics/Canvas.h"

namespace uikit {

enum class NSTextAlignment : std::int64_t;

// Text measured and drawn with pango over cairo, in points. Internal to the views.
class TextLayout {
public:
    // The size the text takes, wrapped at maxWidth when maxWidth > 0 and lines != 1.
    static graphics::CGSize measure(const std::string& text, const UIFont& font, graphics::CGFloat maxWidth,
                                    std::int64_t lines);
    // Draws text into rect (vertically centred), in the given colour and the canvas's alpha.
    static void draw(graphics::Canvas& canvas, const std::string& text, const UIFont& font, const graphics::UIColor& color,
                     NSTextAlignment alignment, graphics::CGRect rect, std::int64_t lines);
};

}  // namespace uikit
