/*
 * Composites a view tree recursively onto a canvas. ViewRenderer::draw first refreshes the cached
 * bitmap of a view that draws itself, then paints shadow, background, content, sublayers, subviews
 * and border. Canvas state is saved and restored in pairs, so the offset, alpha and clip of one
 * branch don't reach its siblings. Sublayers take a parallel path through drawLayerTree.
 * renderImage and writePNG wrap the same drawing in a new transparent canvas.
 */
#include "uikit/ViewRenderer.h"

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "graphics/UIBezierPath.h"
#include "uikit/CAShapeLayer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIView.h"

namespace uikit {

using graphics::Canvas;
using graphics::CGRect;
using graphics::UIBezierPath;

// The last drawn content of a view that draws its own.
struct UIView::BackingStore {
    graphics::UIImageRef image;
    // Together with scale, tells whether the image still fits the view; a change in either forces
    // a new drawing.
    graphics::CGSize size;
    graphics::CGFloat scale = 0;
};

namespace {

UIBezierPath roundedBounds(const CGRect& bounds, graphics::CGFloat radius) {
    return radius > 0 ? UIBezierPath::roundedRect(bounds, radius) : UIBezierPath::rect(bounds);
}

void drawLayerTree(const CALayer& layer, Canvas& canvas);

void drawSublayers(const CALayer& layer, Canvas& canvas) {
    for (const auto& sub : layer.sublayers()) {
        if (sub->hidden || sub->opacity <= 0) continue;
        canvas.save();
        canvas.translateBy(sub->frame().origin.x, sub->frame().origin.y);
        // Alpha multiplies down the tree: a 0.5 sublayer on a canvas at 0.5 paints at 0.25.
        canvas.setAlpha(canvas.alpha() * sub->opacity);
        drawLayerTree(*sub, canvas);
        canvas.restore();
    }
}

void drawBorder(const CALayer& layer, Canvas& canvas) {
    if (layer.borderWidth <= 0 || !layer.borderColor) return;
    const auto w = layer.borderWidth;
    // The stroke is centred on its path, so the path moves in by half the width to keep the border
    // inside the bounds. Width 4 and radius 10 give an inset of 2 and a radius of 8; a width above
    // twice the radius gives square corners.
    auto path = roundedBounds(layer.bounds().insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius - w / 2));
    path.lineWidth = w;
    canvas.stroke(path, *layer.borderColor);
}

void applyMaskAndClip(const CALayer& layer, Canvas& canvas) {
    if (layer.masksToBounds) canvas.clip(roundedBounds(layer.bounds(), layer.cornerRadius));
    if (layer.mask) {
        auto path = UIBezierPath::rect(layer.mask->frame());
        // A shape layer with a path clips to that path; any other mask clips to its frame.
        if (auto shape = std::dynamic_pointer_cast<CAShapeLayer>(layer.mask); shape && !shape->path.isEmpty()) {
            path = shape->path;
        }
        canvas.clip(path);
    }
}

void drawShadow(const CALayer& layer, Canvas& canvas) {
    // Without a background there is no filled shape to cast; drawContentShadow covers that case
    // for views.
    if (layer.shadowOpacity <= 0 || !layer.shadowColor || !layer.backgroundColor) return;
        // A hard-edged shadow of the layer's shape; the blur radius is not rendered.
    canvas.save();
    canvas.translateBy(layer.shadowOffset.width, layer.shadowOffset.height);
    canvas.fill(roundedBounds(layer.bounds(), layer.cornerRadius),
                layer.shadowColor->withAlphaComponent(layer.shadowColor->alphaComponent() * layer.shadowOpacity));
    canvas.restore();
}

// The shadow of drawn content (a label's text): the content's coverage in the
// shadow colour, blurred by the shadow radius, offset, at the shadow opacity.
void drawContentShadow(const UIView& view, Canvas& canvas) {
    const CALayer& layer = *view.layer();
    const auto& store = const_cast<UIView&>(view).backingStore();
    if (layer.shadowOpacity <= 0 || !layer.shadowColor || layer.backgroundColor || !store || !store->image) return;
    const cv::Mat& content = store->image->bitmap();
    // Coverage is read from the fourth channel, so an image without one casts nothing.
    if (content.channels() != 4) return;
    const auto& c = *layer.shadowColor;
    cv::Mat alpha;
    cv::extractChannel(content, alpha, 3);
    // Half the radius in pixels: radius 3 at scale 2 gives 3.
    const double sigma = layer.shadowRadius * store->scale / 2;
    if (sigma > 0.1) cv::GaussianBlur(alpha, alpha, cv::Size(), sigma);
    // Scales coverage by both opacities: 200 with 0.5 and 0.5 becomes 50.
    alpha.convertTo(alpha, CV_8U, c.alphaComponent() * layer.shadowOpacity);
    // The channel order is blue, green, red; alpha starts at 0 and is filled in next.
    cv::Mat shadow(content.size(), CV_8UC4,
                   cv::Scalar(c.blueComponent() * 255, c.greenComponent() * 255, c.redComponent() * 255, 0));
    cv::insertChannel(alpha, shadow, 3);
    auto image = graphics::UIImage::make(shadow, store->scale);
    if (image) canvas.draw(*image, view.bounds().offsetBy(layer.shadowOffset.width, layer.shadowOffset.height));
}

void drawLayerTree(const CALayer& layer, Canvas& canvas) {
    // Drawn before the clip, which would otherwise cut off the part outside the bounds.
    drawShadow(layer, canvas);
    canvas.save();
    applyMaskAndClip(layer, canvas);
    if (layer.backgroundColor) canvas.fill(roundedBounds(layer.bounds(), layer.cornerRadius), *layer.backgroundColor);
    layer.drawInContext(canvas);
    drawSublayers(layer, canvas);
    drawBorder(layer, canvas);
    canvas.restore();
}

// Runs draw() when the view has no current drawing at this scale; the drawing may
// change the view's layer (a mask), so it runs before the layer is composited.
void updateContent(UIView& view, graphics::CGFloat scale) {
    const auto bounds = view.bounds();
    if (bounds.isEmpty()) return;
    auto& store = view.backingStore();
    if (!store || view.needsDisplay() || store->size != bounds.size || store->scale != scale) {
        auto content = Canvas::make(bounds.size, Canvas::Opacity::transparent, scale);
        // The earlier drawing, if there is one, is kept when no canvas can be made.
        if (!content) return;
        // Makes this canvas the current context, which is where a view's draw() looks for its
        // target.
        UIGraphicsPushContext(content.get());
        view.draw(bounds);
        UIGraphicsPopContext();
        view.markDisplayed();
        if (!store) store = std::make_shared<UIView::BackingStore>();
        store->image = content->takeImage();
        store->size = bounds.size;
        store->scale = scale;
    }
}

void drawContent(UIView& view, Canvas& canvas) {
    const auto& store = view.backingStore();
    if (store && store->image && !view.bounds().isEmpty()) canvas.draw(*store->image, view.bounds());
}

}  // namespace

void ViewRenderer::draw(UIView& view, Canvas& canvas) {
    const auto alpha = view.presentationAlpha();
    if (view.isHidden() || alpha <= 0) return;
    if (view.overridesDraw()) updateContent(view, canvas.scale());
    const auto& layer = *view.layer();
    const auto bounds = view.bounds();

    canvas.save();
    canvas.setAlpha(canvas.alpha() * alpha * layer.opacity);
    const auto t = view.presentationTransform();
    if (!t.isIdentity()) {
        // About the centre, as the platform applies a view's transform.
        canvas.translateBy(bounds.midX() + t.tx, bounds.midY() + t.ty);
        // Scaling about the centre: with bounds 100 wide, no offset and a scale of 2, x = 0 lands
        // at 50 + 2 * (0 - 50) = -50 and x = 100 at 150.
        canvas.scaleBy(t.a, t.d);
        canvas.translateBy(-bounds.midX(), -bounds.midY());
    }
    drawShadow(layer, canvas);
    if (view.overridesDraw()) drawContentShadow(view, canvas);
    canvas.save();
    applyMaskAndClip(layer, canvas);
    if (layer.backgroundColor) canvas.fill(roundedBounds(bounds, layer.cornerRadius), *layer.backgroundColor);
    if (view.overridesDraw()) drawContent(view, canvas);
    layer.drawInContext(canvas);
    drawSublayers(layer, canvas);
    const auto subviews = view.subviews();
    for (const auto& sub : subviews) {
        canvas.save();
        canvas.translateBy(sub->frame().origin.x, sub->frame().origin.y);
        draw(*sub, canvas);
        canvas.restore();
    }
    drawBorder(layer, canvas);
    canvas.restore();
    canvas.restore();
}

graphics::UIImageRef ViewRenderer::renderImage(UIView& view, graphics::CGFloat scale) {
    auto canvas = Canvas::make(view.bounds().size, Canvas::Opacity::transparent, scale);
    if (!canvas) return nullptr;
    draw(view, *canvas);
    return canvas->takeImage();
}

bool ViewRenderer::writePNG(UIView& view, const std::filesystem::path& path, graphics::CGFloat scale) {
    auto image = renderImage(view, scale);
    if (!image) return false;
    try {
        // OpenCV picks the format from the file extension and throws when it has no encoder for
        // it, so that case ends as false too.
        return cv::imwrite(path.string(), image->bitmap());
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace uikit
