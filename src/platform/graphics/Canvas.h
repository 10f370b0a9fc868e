#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "graphics/Geometry.h"
#include "graphics/UIBezierPath.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace graphics {

// The one 2-D drawing surface, on cairo: the platform's bitmap image context and
// the painter of views. Coordinates are points, y grows downwards, and the canvas
// maps them to pixels by its scale. Each canvas owns its pixels and keeps no shared
// mutable state, so canvases may be used on any thread; one canvas by one thread at
// a time.
//
//   auto canvas = Canvas::make({470, 470}, Canvas::Opacity::transparent, 1);
//   canvas->draw(*frame, {-124.8, -316.48, 720, 1280});   // orientation tag honoured
//   UIImageRef crop = canvas->makeImage();
//
// Text is drawn by whoever needs it through cairoContext() (pango on cairo); it shares
// the transform and clip, and should take alpha() into account.
//
// Opaque images drawn at their own size, turned only by quarter turns and flips, skip
// cairo and give its very pixels: at whole pixels they are copied (only the part on the
// canvas, the background painted around it), and shifted by a fraction of a pixel over
// the whole canvas they are resampled with cairo's bilinear arithmetic. The pixels come
// from graphics::BufferPool.
class Canvas {
public:
    enum class Opacity { transparent, opaque };

    // The largest canvas in pixels; larger requests give no canvas.
    static constexpr long long kMaxPixelCount = 64LL * 1024 * 1024;

    // A canvas of `size` points at `scale` pixels per point (the pixel size is rounded
    // up). A transparent canvas starts clear, an opaque one black. Nothing when the
    // size or scale is not positive and finite, or too large.
    static std::unique_ptr<Canvas> make(CGSize size, Opacity opacity = Opacity::transparent, CGFloat scale = 1);
    // The pixel size make() gives such a canvas; nothing where it gives none.
    static std::optional<cv::Size> pixelSize(CGSize size, CGFloat scale = 1);

    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    CGFloat scale() const { return scale_; }
    int pixelWidth() const { return pixels_.cols; }
    int pixelHeight() const { return pixels_.rows; }

    // The underlying cairo context, in points. Balance any cairo_save() you make.
    cairo_t* cairoContext() const;

    // Graphics state: transform, clip and alpha are saved and restored together.
    void save();
    void restore();
    void translateBy(CGFloat dx, CGFloat dy);
    void scaleBy(CGFloat sx, CGFloat sy);
    // Radians; positive turns clockwise on screen.
    void rotateBy(CGFloat radians);
    // Flips the x axis about the canvas's vertical centre line: what is drawn next
    // comes out mirrored left-right.
    void mirrorHorizontally();

    // Multiplies every colour and image drawn next (0...1).
    void setAlpha(CGFloat alpha);
    CGFloat alpha() const { return state_.back().alpha; }

    // Narrows the clip to the rectangle or path (the path's fill rule applies).
    void clip(const CGRect& rect);
    void clip(const UIBezierPath& path);

    void fill(const CGRect& rect, const UIColor& color);
    // With the path's fill rule (even-odd when usesEvenOddFillRule).
    void fill(const UIBezierPath& path, const UIColor& color);
    // With the path's line width, cap and join; the line is centred on the path.
    void stroke(const UIBezierPath& path, const UIColor& color);
    void stroke(const CGRect& rect, const UIColor& color, CGFloat lineWidth);
    // Makes the rectangle transparent (black on an opaque canvas), ignoring alpha.
    void clear(const CGRect& rect);

    // The image as displayed (its orientation tag applied), stretched to fill rect.
    // A fractional origin is honoured: the image is resampled, not snapped to pixels.
    void draw(const UIImage& image, const CGRect& rect);
    // The same at the image's own size in points.
    void draw(const UIImage& image, CGPoint origin);
    // The stored bitmap, its orientation tag ignored, stretched to fill rect.
    void drawBitmap(const UIImage& image, const CGRect& rect);

    // The content as a new image at the canvas's scale, tagged up. Nothing only when the
    // canvas has been finished by takeImage().
    UIImageRef makeImage() const;
    // The same without a copy of the pixels; the canvas is finished and draws nothing more.
    UIImageRef takeImage();

private:
    struct State {
        CGFloat alpha = 1;
    };

    Canvas(CGSize size, Opacity opacity, CGFloat scale, cv::Mat pixels);
    void drawImage(const UIImage& image, const CGRect& rect, bool honourTag);
    bool copyPixelExact(const UIImage& image);
    void paintAround(const cv::Rect& keep) const;
    bool resampleShifted(const UIImage& image);
    bool isUnclipped(int left, int top, int width, int height) const;
    void paintBackground() const;
    void setColor(const UIColor& color);
    bool finished() const { return cr_ == nullptr; }

    CGSize size_;
    Opacity opacity_;
    CGFloat scale_;
    cv::Mat pixels_;  // premultiplied B, G, R, A (cairo's native ARGB32 on little-endian)
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::vector<State> state_{State{}};
    mutable bool backgroundPending_ = true;
    // Set when the pixels are straight alpha already (no scan needed): whether all are opaque.
    mutable std::optional<bool> knownOpacity_;
};

}  // namespace graphics
