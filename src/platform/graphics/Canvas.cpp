#include "graphics/Canvas.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include "graphics/BufferPool.h"
#include "graphics/ShiftedResampler.h"

namespace graphics {

static_assert(std::endian::native == std::endian::little,
              "cairo's ARGB32 is B, G, R, A in memory only on little-endian machines");

namespace {

bool finitePositive(CGFloat v) { return v > 0 && std::isfinite(v); }
bool finiteRect(const CGRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Bitmap coordinates to displayed coordinates, per orientation tag (EXIF semantics).
cairo_matrix_t orientationMatrix(UIImageOrientation o, double pw, double ph) {
    cairo_matrix_t m;
    switch (o) {
        case UIImageOrientation::up: cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0); break;
        case UIImageOrientation::down: cairo_matrix_init(&m, -1, 0, 0, -1, pw, ph); break;
        case UIImageOrientation::left: cairo_matrix_init(&m, 0, -1, 1, 0, 0, pw); break;
        case UIImageOrientation::right: cairo_matrix_init(&m, 0, 1, -1, 0, ph, 0); break;
        case UIImageOrientation::upMirrored: cairo_matrix_init(&m, -1, 0, 0, 1, pw, 0); break;
        case UIImageOrientation::downMirrored: cairo_matrix_init(&m, 1, 0, 0, -1, 0, ph); break;
        case UIImageOrientation::leftMirrored: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
        case UIImageOrientation::rightMirrored: cairo_matrix_init(&m, 0, -1, -1, 0, ph, pw); break;
    }
    return m;
}

// A cairo surface that reads an image's pixels: the image's own buffer when it is
// opaque BGRA (cairo's RGB24 ignores the fourth byte), otherwise a premultiplied copy.
struct SourceSurface {
    cv::Mat holder;
    cairo_surface_t* surface = nullptr;

    explicit SourceSurface(const UIImage& image) {
        const cv::Mat& bitmap = image.bitmap();
        cairo_format_t format = CAIRO_FORMAT_RGB24;
        if (image.isGrey()) {
            cv::cvtColor(bitmap, holder, cv::COLOR_GRAY2BGRA);
        } else if (image.isOpaque()) {
            holder = bitmap;
        } else {
            cv::cvtColor(bitmap, holder, cv::COLOR_RGBA2mRGBA);
            format = CAIRO_FORMAT_ARGB32;
        }
        // cairo only reads a source surface; it never writes through this pointer.
        surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(holder.ptr<unsigned char>()), format,
                                                      holder.cols, holder.rows, static_cast<int>(holder.step[0]));
    }
    ~SourceSurface() { cairo_surface_destroy(surface); }
    SourceSurface(const SourceSurface&) = delete;
    SourceSurface& operator=(const SourceSurface&) = delete;
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
};

void addPath(cairo_t* cr, const UIBezierPath& path) {
    cairo_new_path(cr);
    for (const UIBezierPath::Element& e : path.elements()) {
        switch (e.kind) {
            case UIBezierPath::Element::Kind::move: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
            case UIBezierPath::Element::Kind::line: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
            case UIBezierPath::Element::Kind::curve:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case UIBezierPath::Element::Kind::close: cairo_close_path(cr); break;
        }
    }
    cairo_set_fill_rule(cr, path.usesEvenOddFillRule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

// Premultiplied (or opaque) canvas pixels to the straight-alpha BGRA an image holds,
// in place. Returns whether every pixel is opaque.
bool toStraightAlpha(cv::Mat& pixels, bool forceOpaque) {
    bool opaque = true;
    for (int y = 0; y < pixels.rows; ++y) {
        std::uint32_t* row = pixels.ptr<std::uint32_t>(y);
        const int n = pixels.cols;
        if (forceOpaque) {
            for (int x = 0; x < n; ++x) row[x] |= 0xFF000000u;
            continue;
        }
        // Most rows are wholly opaque: one vectorisable pass finds out.
        std::uint32_t all = 0xFF000000u;
        for (int x = 0; x < n; ++x) all &= row[x];
        if (all == 0xFF000000u || (all >> 24) == 0xFF) continue;
        auto* p = reinterpret_cast<std::uint8_t*>(row);
        for (int x = 0; x < n; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            opaque = false;
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
    }
    return opaque;
}

// A transform from bitmap to canvas pixels that moves whole pixels onto whole pixels
// (quarter turns and flips at unit scale, integer offsets) as the OpenCV operation that
// does it; nothing for any other transform.
struct PixelExactMove {
    int flipCode;       // for cv::flip, or kNoFlip
    bool transpose;     // transpose first
    static constexpr int kNoFlip = 2;
};

bool near(double v, double target) { return std::abs(v - target) < 1e-9; }

std::optional<PixelExactMove> pixelExactMove(const cairo_matrix_t& m) {
    if (!near(m.x0, std::round(m.x0)) || !near(m.y0, std::round(m.y0))) return std::nullopt;
    auto unit = [](double v) { return near(v, 1) ? 1 : near(v, -1) ? -1 : near(v, 0) ? 0 : 9; };
    const int xx = unit(m.xx), xy = unit(m.xy), yx = unit(m.yx), yy = unit(m.yy);
    if (xx == 9 || xy == 9 || yx == 9 || yy == 9) return std::nullopt;
    // After an optional transpose, a flip: x by the sign on x, y by the sign on y.
    int sx, sy;
    bool transpose;
    if (xy == 0 && yx == 0 && xx != 0 && yy != 0) {
        transpose = false, sx = xx, sy = yy;
    } else if (xx == 0 && yy == 0 && xy != 0 && yx != 0) {
        transpose = true, sx = xy, sy = yx;
    } else {
        return std::nullopt;
    }
    const int flip = sx > 0 ? (sy > 0 ? PixelExactMove::kNoFlip : 0) : (sy > 0 ? 1 : -1);
    return PixelExactMove{flip, transpose};
}

}  // namespace

std::optional<cv::Size> Canvas::pixelSize(CGSize size, CGFloat scale) {
    if (!finitePositive(size.width) || !finitePositive(size.height) || !finitePositive(scale)) return std::nullopt;
    // Rounded up, forgiving the last bits of floating-point noise (470.00000001 is 470).
    const double pw = std::ceil(size.width * scale - 1e-6), ph = std::ceil(size.height * scale - 1e-6);
    if (pw < 1 || ph < 1 || pw > 32767 || ph > 32767 || pw * ph > static_cast<double>(kMaxPixelCount)) return std::nullopt;
    return cv::Size(static_cast<int>(pw), static_cast<int>(ph));
}

std::unique_ptr<Canvas> Canvas::make(CGSize size, Opacity opacity, CGFloat scale) {
    const auto dimensions = pixelSize(size, scale);
    if (!dimensions) return nullptr;
    // The background (clear or black) is painted on first use, unless the first drawing covers it all.
    cv::Mat pixels = BufferPool::shared().make(dimensions->height, dimensions->width, CV_8UC4);
    std::unique_ptr<Canvas> canvas(new Canvas(size, opacity, scale, std::move(pixels)));
    if (cairo_status(canvas->cr_) != CAIRO_STATUS_SUCCESS) return nullptr;
    return canvas;
}

Canvas::Canvas(CGSize size, Opacity opacity, CGFloat scale, cv::Mat pixels)
    : size_(size), opacity_(opacity), scale_(scale), pixels_(std::move(pixels)) {
    surface_ = cairo_image_surface_create_for_data(pixels_.data,
                                                   opacity == Opacity::opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                   pixels_.cols, pixels_.rows, static_cast<int>(pixels_.step[0]));
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale, scale);
}

void Canvas::paintBackground() const {
    knownOpacity_.reset();  // called before every drawing but the pixel copies
    if (!backgroundPending_ || finished()) return;
    backgroundPending_ = false;
    cairo_surface_flush(surface_);
    cv::Mat pixels = pixels_;  // a header onto the same buffer
    if (opacity_ == Opacity::opaque) pixels.setTo(cv::Scalar(0, 0, 0, 255));
    else std::memset(pixels.data, 0, pixels.total() * pixels.elemSize());
    cairo_surface_mark_dirty(surface_);
}

cairo_t* Canvas::cairoContext() const {
    paintBackground();
    return cr_;
}

Canvas::~Canvas() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

void Canvas::save() {
    if (finished()) return;
    cairo_save(cr_);
    state_.push_back(state_.back());
}

void Canvas::restore() {
    if (finished() || state_.size() < 2) return;
    cairo_restore(cr_);
    state_.pop_back();
}

void Canvas::translateBy(CGFloat dx, CGFloat dy) {
    if (!finished()) cairo_translate(cr_, dx, dy);
}

void Canvas::scaleBy(CGFloat sx, CGFloat sy) {
    if (!finished() && sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}

void Canvas::rotateBy(CGFloat radians) {
    if (!finished()) cairo_rotate(cr_, radians);
}

void Canvas::mirrorHorizontally() {
    if (finished()) return;
    cairo_translate(cr_, size_.width, 0);
    cairo_scale(cr_, -1, 1);
}

void Canvas::setAlpha(CGFloat alpha) { state_.back().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1; }

void Canvas::clip(const CGRect& rect) {
    if (finished() || !finiteRect(rect)) return;
    const CGRect r = rect.standardized();
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr_);
}

void Canvas::clip(const UIBezierPath& path) {
    if (finished()) return;
    addPath(cr_, path);
    cairo_clip(cr_);
}

void Canvas::setColor(const UIColor& c) {
    cairo_set_source_rgba(cr_, c.redComponent(), c.greenComponent(), c.blueComponent(),
                          c.alphaComponent() * state_.back().alpha);
}

void Canvas::fill(const CGRect& rect, const UIColor& color) {
    if (finished() || !finiteRect(rect)) return;
    paintBackground();
    const CGRect r = rect.standardized();
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    setColor(color);
    cairo_fill(cr_);
}

void Canvas::fill(const UIBezierPath& path, const UIColor& color) {
    if (finished()) return;
    paintBackground();
    addPath(cr_, path);
    setColor(color);
    cairo_fill(cr_);
}

void Canvas::stroke(const UIBezierPath& path, const UIColor& color) {
    if (finished() || !(path.lineWidth > 0)) return;
    paintBackground();
    addPath(cr_, path);
    cairo_set_line_width(cr_, path.lineWidth);
    cairo_set_line_cap(cr_, path.lineCapStyle == CGLineCap::round    ? CAIRO_LINE_CAP_ROUND
                            : path.lineCapStyle == CGLineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                     : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, path.lineJoinStyle == CGLineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                             : path.lineJoinStyle == CGLineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                       : CAIRO_LINE_JOIN_MITER);
    setColor(color);
    cairo_stroke(cr_);
}

void Canvas::stroke(const CGRect& rect, const UIColor& color, CGFloat lineWidth) {
    UIBezierPath path = UIBezierPath::rect(rect);
    path.lineWidth = lineWidth;
    stroke(path, color);
}

void Canvas::clear(const CGRect& rect) {
    if (finished() || !finiteRect(rect)) return;
    paintBackground();
    const CGRect r = rect.standardized();
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Canvas::draw(const UIImage& image, const CGRect& rect) { drawImage(image, rect, true); }

void Canvas::draw(const UIImage& image, CGPoint origin) { drawImage(image, {origin, image.size()}, true); }

void Canvas::drawBitmap(const UIImage& image, const CGRect& rect) { drawImage(image, rect, false); }

void Canvas::drawImage(const UIImage& image, const CGRect& rect, bool honourTag) {
    if (finished() || !finiteRect(rect) || rect.isEmpty()) return;
    const CGRect r = rect.standardized();
    const double pw = image.pixelWidth(), ph = image.pixelHeight();
    const UIImageOrientation o = honourTag ? image.imageOrientation() : UIImageOrientation::up;
    const bool turned = isQuarterTurned(o);
    const double dw = turned ? ph : pw, dh = turned ? pw : ph;

    cairo_save(cr_);
    cairo_translate(cr_, r.origin.x, r.origin.y);
    cairo_scale(cr_, r.size.width / dw, r.size.height / dh);
    const cairo_matrix_t m = orientationMatrix(o, pw, ph);
    cairo_transform(cr_, &m);
    if (copyPixelExact(image) || resampleShifted(image)) {
        cairo_restore(cr_);
        return;
    }
    paintBackground();
    SourceSurface source(image);
    if (!source.ok()) {
        cairo_restore(cr_);
        return;
    }
    cairo_set_source_surface(cr_, source.surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Padding, not transparency, past the edges: a resampled border stays as opaque as the image.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, pw, ph);
    if (state_.back().alpha >= 1) {
        cairo_fill(cr_);
    } else {
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, state_.back().alpha);
    }
    cairo_restore(cr_);
    // The source surface points into `source`; cairo must be done with it before it goes.
    cairo_surface_flush(surface_);
}

// Quarter turns and flips of an opaque image at whole-pixel positions are plain pixel
// moves; OpenCV does them several times faster than a general resampler. Only the part
// that lands on the canvas is moved, and a background not yet painted is painted only
// around it. The result is the same pixels cairo would draw.
bool Canvas::copyPixelExact(const UIImage& image) {
    if (image.isGrey() || !image.isOpaque() || state_.back().alpha < 1) return false;
    if (cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER) return false;
    cairo_matrix_t full;
    cairo_get_matrix(cr_, &full);
    const auto move = pixelExactMove(full);
    if (!move) return false;
    // Where the bitmap's corners land, in canvas pixels.
    double x0 = 0, y0 = 0, x1 = image.pixelWidth(), y1 = image.pixelHeight();
    cairo_matrix_transform_point(&full, &x0, &y0);
    cairo_matrix_transform_point(&full, &x1, &y1);
    const double left = std::round(std::min(x0, x1)), top = std::round(std::min(y0, y1));
    const int width = static_cast<int>(std::lround(std::abs(x1 - x0))), height = static_cast<int>(std::lround(std::abs(y1 - y0)));
    // The part on the canvas (far-off positions are compared as doubles, never converted).
    const double vx0 = std::max(left, 0.0), vy0 = std::max(top, 0.0);
    const double vx1 = std::min(left + width, static_cast<double>(pixels_.cols));
    const double vy1 = std::min(top + height, static_cast<double>(pixels_.rows));
    if (!(vx0 < vx1 && vy0 < vy1)) return false;
    const cv::Rect visible(static_cast<int>(vx0), static_cast<int>(vy0), static_cast<int>(vx1 - vx0),
                           static_cast<int>(vy1 - vy0));
    if (!isUnclipped(visible.x, visible.y, visible.width, visible.height)) return false;

    // That part in the moved image, then back through the flip and the transpose to the bitmap.
    cv::Rect part(visible.x - static_cast<int>(left), visible.y - static_cast<int>(top), visible.width, visible.height);
    if (move->flipCode == 1 || move->flipCode == -1) part.x = width - part.x - part.width;
    if (move->flipCode == 0 || move->flipCode == -1) part.y = height - part.y - part.height;
    if (move->transpose) part = cv::Rect(part.y, part.x, part.height, part.width);
    const cv::Mat source = image.bitmap()(part);

    const bool coversAll = visible == cv::Rect(0, 0, pixels_.cols, pixels_.rows);
    const bool paintsBackground = backgroundPending_ && !coversAll;
    cairo_surface_flush(surface_);
    if (paintsBackground) paintAround(visible);
    cv::Mat target = pixels_(visible);
    if (move->transpose) {
        cv::transpose(source, target);
        if (move->flipCode != PixelExactMove::kNoFlip) cv::flip(target, target, move->flipCode);
    } else if (move->flipCode != PixelExactMove::kNoFlip) {
        cv::flip(source, target, move->flipCode);
    } else {
        source.copyTo(target);
    }
    if (target.data != pixels_.ptr(visible.y, visible.x)) return false;  // never reallocated
    backgroundPending_ = false;
    // The copied pixels are opaque: whether the rest is, and is straight alpha already,
    // is known when the copy or this call's background made it.
    if (coversAll) knownOpacity_ = true;
    else if (paintsBackground) knownOpacity_ = opacity_ == Opacity::opaque;
    else if (knownOpacity_ != true) knownOpacity_.reset();
    cairo_surface_mark_dirty_rectangle(surface_, visible.x, visible.y, visible.width, visible.height);
    return true;
}

// The background (clear, or black on an opaque canvas) everywhere but `keep`.
void Canvas::paintAround(const cv::Rect& keep) const {
    const cv::Scalar background = opacity_ == Opacity::opaque ? cv::Scalar(0, 0, 0, 255) : cv::Scalar::all(0);
    const int right = keep.x + keep.width, bottom = keep.y + keep.height;
    const cv::Rect strips[] = {{0, 0, pixels_.cols, keep.y},
                               {0, bottom, pixels_.cols, pixels_.rows - bottom},
                               {0, keep.y, keep.x, keep.height},
                               {right, keep.y, pixels_.cols - right, keep.height}};
    cv::Mat pixels = pixels_;  // a header onto the same buffer
    for (const cv::Rect& strip : strips)
        if (!strip.empty()) pixels(strip).setTo(background);
}

// An opaque image shifted by a fraction of a pixel (and perhaps mirrored) that covers the
// whole canvas: the pixels cairo's bilinear filter gives, without cairo (ShiftedResampler).
bool Canvas::resampleShifted(const UIImage& image) {
    if (image.isGrey() || !image.isOpaque() || state_.back().alpha < 1) return false;
    if (cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER) return false;
    cairo_matrix_t toCanvas;
    cairo_get_matrix(cr_, &toCanvas);
    if (toCanvas.xy != 0 || toCanvas.yx != 0 || std::abs(toCanvas.xx) != 1 || std::abs(toCanvas.yy) != 1) return false;
    const int pw = image.pixelWidth(), ph = image.pixelHeight();
    // The image must cover the canvas: no edge of it, and so no partly covered pixel, inside.
    const double xa = toCanvas.x0, xb = toCanvas.x0 + toCanvas.xx * pw;
    const double ya = toCanvas.y0, yb = toCanvas.y0 + toCanvas.yy * ph;
    if (std::min(xa, xb) > 0 || std::max(xa, xb) < pixels_.cols || std::min(ya, yb) > 0 ||
        std::max(ya, yb) < pixels_.rows)
        return false;
    if (!isUnclipped(0, 0, pixels_.cols, pixels_.rows)) return false;

    cairo_matrix_t toBitmap = toCanvas;
    if (cairo_matrix_invert(&toBitmap) != CAIRO_STATUS_SUCCESS) return false;
    const ShiftedResampler::Shift shift{toBitmap.x0, toBitmap.y0, toBitmap.xx > 0 ? 1 : -1, toBitmap.yy > 0 ? 1 : -1};
    const auto resampler = ShiftedResampler::plan(shift, {pw, ph}, {pixels_.cols, pixels_.rows});
    if (!resampler) return false;
    cairo_surface_flush(surface_);
    resampler->run(image.bitmap(), pixels_);
    backgroundPending_ = false;
    knownOpacity_ = true;
    cairo_surface_mark_dirty(surface_);
    return true;
}

// No clip narrower than the given device-pixel rectangle: none, or one rectangle holding it.
bool Canvas::isUnclipped(int left, int top, int width, int height) const {
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr_);
    bool unclipped = false;
    if (clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1) {
        double cx0 = clips->rectangles[0].x, cy0 = clips->rectangles[0].y;
        double cx1 = cx0 + clips->rectangles[0].width, cy1 = cy0 + clips->rectangles[0].height;
        cairo_user_to_device(cr_, &cx0, &cy0);
        cairo_user_to_device(cr_, &cx1, &cy1);
        // The clip is whole device pixels; the round trip through user space under a
        // fractional transform only adds rounding noise.
        cx0 = std::round(cx0), cy0 = std::round(cy0), cx1 = std::round(cx1), cy1 = std::round(cy1);
        unclipped = std::min(cx0, cx1) <= left && std::min(cy0, cy1) <= top && std::max(cx0, cx1) >= left + width &&
                    std::max(cy0, cy1) >= top + height;
    }
    cairo_rectangle_list_destroy(clips);
    return unclipped;
}

UIImageRef Canvas::makeImage() const {
    if (finished()) return nullptr;
    const std::optional<bool> known = knownOpacity_;
    paintBackground();
    knownOpacity_ = known;
    cairo_surface_flush(surface_);
    cv::Mat copy = pixels_.clone();
    const bool opaque = known ? *known : toStraightAlpha(copy, opacity_ == Opacity::opaque);
    UIImageRef image = UIImage::make(std::move(copy), scale_);
    if (image) image->markOpaque(opaque);
    return image;
}

UIImageRef Canvas::takeImage() {
    if (finished()) return nullptr;
    const std::optional<bool> known = knownOpacity_;
    paintBackground();
    cairo_surface_flush(surface_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
    const bool opaque = known ? *known : toStraightAlpha(pixels_, opacity_ == Opacity::opaque);
    UIImageRef image = UIImage::make(std::move(pixels_), scale_);
    if (image) image->markOpaque(opaque);
    pixels_ = cv::Mat();
    return image;
}

}  // namespace graphics
