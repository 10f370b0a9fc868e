#pragma once

#include <filesystem>
#include <memory>

#include "graphics/Canvas.h"
#include "graphics/UIImage.h"

namespace uikit {

class UIView;

// Draws a view tree onto a canvas the way the screen shows it: each view's
// background, its drawn content (kept from the last draw() until setNeedsDisplay()),
// its layer's sublayers, its subviews, then its border; with alpha, transform about
// the centre, clipping to rounded bounds and shape-layer masks; hidden views skip.
// Layer shadows: a filled layer casts its shape (hard-edged); a view without a
// background that draws content (a label) casts its content, blurred by the radius.
// Running animations show their current (presentation) values. Main thread only.
//
//   auto image = uikit::ViewRenderer::renderImage(*window, 2);
//   uikit::ViewRenderer::writePNG(*window, "screen.png", 2);
class ViewRenderer {
public:
    // Draws view (and its subtree) with its bounds' origin at the canvas's current origin.
    static void draw(UIView& view, graphics::Canvas& canvas);

    // The view's bounds as an image at `scale` pixels per point.
    static graphics::UIImageRef renderImage(UIView& view, graphics::CGFloat scale = 1);
    // The same written as a PNG file; false when the view is empty or writing fails.
    static bool writePNG(UIView& view, const std::filesystem::path& path, graphics::CGFloat scale = 1);
};

}  // namespace uikit
