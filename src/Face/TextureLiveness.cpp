/*
 * Turns a camera frame and the face rectangle seen in the view into JPEGs and crops. cropFace
 * drives the work: it makes the frame upright, expresses the face origin in the frame's
 * orientation, lets cropGeometry compute the rectangles, then draws and encodes. The geometry is
 * pure arithmetic that checks nothing, so the drawing helpers refuse non-finite or too small
 * rectangles by returning null, and cropFace passes that on as no result. The small images go
 * through resizedJPEG, which works on the bare bitmap and ignores the orientation tag.
 */
#include "Face/TextureLiveness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Face/OpenCVWrapper.h"
#include "graphics/Canvas.h"
#include "imageio/JPEGCodec.h"

namespace kavori {

using graphics::CGFloat;
using graphics::CGPoint;
using graphics::CGRect;
using graphics::CGSize;
using graphics::Canvas;
using graphics::UIImage;
using graphics::UIImageRef;
using uikit::UIDeviceOrientation;
using uikit::UIInterfaceOrientation;

namespace {

constexpr double kFaceQuality = 0.9;
constexpr double kLivenessCropQuality = 0.8;
constexpr double kLivenessCropWidth = 190;
constexpr double kFrameLongSide = 128;

// Must run before the size tests of the callers: NaN < 1 is false, so a NaN size would pass those
// and reach the canvas.
bool isFinite(const CGRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

bool isWhole(CGFloat v) { return v == std::round(v); }

bool isPortrait(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientation::portrait || o == UIInterfaceOrientation::portraitUpsideDown;
}
bool isLandscape(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientation::landscapeLeft || o == UIInterfaceOrientation::landscapeRight;
}

// A failed encode becomes a null value under its key, so cropFace still returns a dictionary. A
// failed resizedJPEG, in contrast, ends cropFace with nothing.
foundation::Value jpegOrNull(const UIImage& image, double quality) {
    auto bytes = imageio::JPEGCodec::encode(image, quality);
    if (!bytes || bytes->empty()) return foundation::Value();
    return foundation::Value(std::move(*bytes));
}

}  // namespace

// The instance is allocated and not deleted, so it stays usable while other statics are destroyed
// at exit.
TextureLiveness& TextureLiveness::shared() {
    static TextureLiveness* instance = new TextureLiveness();  // thread-safe once: a function-local static
    return *instance;
}

// True when one orientation is upright and the other sideways, with a flat device counted as
// sideways. An unknown interface is neither portrait nor landscape and gives false.
bool TextureLiveness::isQuarterTurn(UIInterfaceOrientation interface, UIDeviceOrientation device) {
    switch (device) {
        case UIDeviceOrientation::portrait:
        case UIDeviceOrientation::portraitUpsideDown:
            return isLandscape(interface);
        case UIDeviceOrientation::landscapeLeft:
        case UIDeviceOrientation::landscapeRight:
        case UIDeviceOrientation::faceUp:
        case UIDeviceOrientation::faceDown:
            return isPortrait(interface);
        case UIDeviceOrientation::unknown:
            return false;
    }
    return false;
}

bool TextureLiveness::isHalfTurn(UIInterfaceOrientation interface, UIDeviceOrientation device) {
    using I = UIInterfaceOrientation;
    using D = UIDeviceOrientation;
    // These pairs are both upright or both sideways, a flat device counting as landscapeLeft,
    // whereas isQuarterTurn needs one of each. No pair therefore satisfies both tests, and a new
    // row must keep it so.
    static constexpr std::pair<I, D> kPairs[] = {
        {I::portraitUpsideDown, D::portrait},       {I::portrait, D::portraitUpsideDown},
        {I::landscapeRight, D::landscapeLeft},      {I::landscapeLeft, D::landscapeRight},
        {I::landscapeRight, D::faceUp},             {I::landscapeRight, D::faceDown},
    };
    return std::find(std::begin(kPairs), std::end(kPairs), std::pair{interface, device}) != std::end(kPairs);
}

bool TextureLiveness::isQuarterTurn() const {
    return isQuarterTurn(uikit::UIApplication::shared().statusBarOrientation(), uikit::UIDevice::current().orientation());
}

bool TextureLiveness::isHalfTurn() const {
    return isHalfTurn(uikit::UIApplication::shared().statusBarOrientation(), uikit::UIDevice::current().orientation());
}

CGPoint TextureLiveness::quarterTurnOrigin(CGRect faceFrame, CGRect viewBounds) const {
    return quarterTurnOrigin(faceFrame, viewBounds, uikit::UIApplication::shared().statusBarOrientation(),
                             uikit::UIDevice::current().orientation());
}

CGPoint TextureLiveness::quarterTurnOrigin(CGRect F, CGRect B, UIInterfaceOrientation interface,
                                           UIDeviceOrientation device) {
    // fx and fy are the gaps from the view's left and top edges to the face, mx and my those at
    // the right and bottom. Turning the view counterclockwise brings the face's top right corner
    // to the top left, giving a; turning it clockwise brings the bottom left corner there, giving
    // b. A 100 x 120 face at (50, 80) in a 300 x 400 view has mx 150 and my 200, so a is (80, 150)
    // and b is (200, 50).
    const CGFloat fx = F.origin.x - B.origin.x, fy = F.origin.y - B.origin.y;
    const CGFloat mx = B.size.width - F.size.width - fx, my = B.size.height - F.size.height - fy;
    const CGPoint a{fy, mx}, b{my, fx};
    using I = UIInterfaceOrientation;
    using D = UIDeviceOrientation;
    const bool landscapeLeftOrFlat = device == D::landscapeLeft || device == D::faceUp || device == D::faceDown;
    switch (interface) {
        case I::portrait:
            if (landscapeLeftOrFlat) return a;
            if (device == D::landscapeRight) return b;
            break;
        case I::portraitUpsideDown:
            if (landscapeLeftOrFlat) return b;
            if (device == D::landscapeRight) return a;
            break;
        case I::landscapeLeft:
            if (device == D::portrait) return b;
            if (device == D::portraitUpsideDown) return a;
            break;
        case I::landscapeRight:
            if (device == D::portrait) return a;
            if (device == D::portraitUpsideDown) return b;
            break;
        case I::unknown:
            break;
    }
    // Every pair that isQuarterTurn accepts has returned above; what arrives here is a pair that
    // is not a quarter turn.
    return {0, 0};
}

// Worked case without a turn: frame 1080 x 1920, view 300 x 400, face 100 x 100 at (100, 50). R is
// 0.75, the visible part 1080 x 1440 with yOffset 240, and both scales are 3.6. The face becomes
// (360, 180, 360, 360) and m 72, so faceCrop is (288, 348, 504, 504) and livenessCrop (216, 276,
// 648, 648).
TextureLiveness::CropGeometry TextureLiveness::cropGeometry(CGSize frame, CGRect B, CGRect F, bool q, CGPoint origin) {
    const CGFloat W = frame.width, H = frame.height;
    CropGeometry g{};
    // The view's aspect as it lies in the frame: a quarter turn swaps its sides here, in the
    // scales and in the face size below. These swaps must stay together, or face and frame use
    // different axes.
    const CGFloat R = q ? B.size.height / B.size.width : B.size.width / B.size.height;
    // The visible part follows the frame's own shape, not a comparison of aspects.
    if (W < H) {
        g.visibleWidth = W, g.visibleHeight = W / R, g.xOffset = 0, g.yOffset = (H - g.visibleHeight) / 2;
    } else if (W > H) {
        g.visibleWidth = R * H, g.visibleHeight = H, g.xOffset = (W - g.visibleWidth) / 2, g.yOffset = 0;
    } else {
        g.visibleWidth = R * H, g.visibleHeight = H, g.xOffset = 0, g.yOffset = 0;
    }
    g.scaleX = g.visibleWidth / (q ? B.size.height : B.size.width);
    g.scaleY = g.visibleHeight / (q ? B.size.width : B.size.height);
    const CGFloat X = origin.x * g.scaleX, Y = origin.y * g.scaleY;
    const CGFloat FW = (q ? F.size.height : F.size.width) * g.scaleX;
    const CGFloat FH = (q ? F.size.width : F.size.height) * g.scaleY;
    g.face = {X, Y, FW, FH};
    // A fifth of the longer face side, used on both axes, so the border is equally wide all round
    // even for an oblong face.
    const CGFloat m = std::max(FW, FH) / 5;
    g.margin = m;

    // Left and top are cut first, since the right and bottom tests need the corrected origin and
    // size. Within a cut the size shrinks before the origin becomes 0, or the overhang would be
    // lost: cx -72 with cw 504 gives cx 0 and cw 432. A face far outside ends with a negative
    // size, which cropImage refuses.
    CGFloat cx = g.xOffset + X - m, cy = g.yOffset + Y - m, cw = FW + 2 * m, ch = FH + 2 * m;
    if (cx < 0) cw = cw + cx, cx = 0;
    if (cy < 0) ch = ch + cy, cy = 0;
    if (cx + cw > W) cw = W - cx;
    if (cy + ch > H) ch = H - cy;
    g.faceCrop = {cx, cy, cw, ch};

    // Left unclamped so that the face stays in the middle; mirroredCropOnBlack paints the overhang
    // black.
    g.livenessCrop = {g.xOffset + X - 2 * m, g.yOffset + Y - 2 * m, FW + 4 * m, FH + 4 * m};
    const CGRect& l = g.livenessCrop;
    // The largest overhang on any side, or 0 when the crop lies inside the frame. A crop starting
    // at x -144 and inside on the other sides gives 144.
    g.padding = std::max({CGFloat{0}, -l.origin.x, -l.origin.y, l.origin.x + l.size.width - W,
                          l.origin.y + l.size.height - H});
    return g;
}

std::optional<foundation::Dictionary> TextureLiveness::cropFace(const UIImageRef& image, bool isLivenessCropsNeeded,
                                                                bool isFrontCamera, CGRect viewBounds,
                                                                CGRect faceFrame) const {
    if (!image) return std::nullopt;
    UIImageRef frame = normalizedImage(image);
    if (!frame) return std::nullopt;
    // The front camera's crops come out mirrored, as its preview is: re-tag, keep the pixels.
    if (isFrontCamera) frame = frame->withOrientation(graphics::UIImageOrientation::upMirrored);

    const bool q = isQuarterTurn();
    const CGRect& B = viewBounds;
    const CGRect& F = faceFrame;
    CGPoint origin{F.origin.x - B.origin.x, F.origin.y - B.origin.y};
    if (q) origin = quarterTurnOrigin(F, B);
    // A half turn reflects the face through the view's centre, so the gaps at the right and bottom
    // edges become the origin. A 100 x 100 face at (50, 80) in a 300 x 400 view moves to (150,
    // 220).
    if (isHalfTurn()) {
        origin = {B.size.width - F.size.width - (F.origin.x - B.origin.x),
                  B.size.height - F.size.height - (F.origin.y - B.origin.y)};
    }
    const CGSize size = frame->size();
    const CropGeometry g = cropGeometry(size, B, F, q, origin);

    UIImageRef faceCrop = cropImage(*frame, g.faceCrop);
    if (!faceCrop) return std::nullopt;
    foundation::Dictionary images{
        {"imageData", jpegOrNull(*faceCrop, kFaceQuality)},
        {"faceCrop", foundation::Value(faceCrop)},
        {"fullImageData", jpegOrNull(*frame, kFaceQuality)},
    };
    if (!isLivenessCropsNeeded) return images;

    const CGRect& l = g.livenessCrop;
    // Drawing honours the frame's tag, so for the front camera this mirroring undoes the
    // upMirrored one and crop A shows the pixels as captured.
    UIImageRef cropA = mirroredCropOnBlack(*frame, l);
    if (!cropA) return std::nullopt;
    auto data1 = resizedJPEG(*cropA, kLivenessCropQuality, kLivenessCropWidth,
                             kLivenessCropWidth * l.size.height / l.size.width);
    if (!data1) return std::nullopt;

    const CGFloat halfW = l.size.width / 2, halfH = l.size.height / 2;
    // Along the longer face side, 5m, crop A measures 9m and this half 4.5m, so it lies just
    // inside the face: for a face side of 360, 324 out of 648.
    const CGRect centre{l.size.width / 4, l.size.height / 4, halfW, halfH};
    // At whole pixels of an opaque crop A, crop B is a region of it: resized straight from
    // there, without a copy.
    UIImageRef cropB;
    if (isWhole(centre.origin.x) && isWhole(centre.origin.y) && cropA->isOpaque() && !cropA->isGrey())
        cropB = regionOf(*cropA, centre);
    if (!cropB) cropB = cropImage(*cropA, centre);
    if (!cropB) return std::nullopt;
    auto data3 = resizedJPEG(*cropB, kLivenessCropQuality, kLivenessCropWidth, kLivenessCropWidth * halfH / halfW);
    if (!data3) return std::nullopt;

    const CGFloat W = size.width, H = size.height;
    // The longer side becomes 128 and the other follows the aspect: 1920 x 1080 gives 128 x 72,
    // and a square frame takes the second branch to 128 x 128. The resize reads the bitmap, so the
    // front camera's mirrored tag has no effect on this image.
    auto data2 = H < W ? resizedJPEG(*frame, kLivenessCropQuality, kFrameLongSide, kFrameLongSide * H / W)
                       : resizedJPEG(*frame, kLivenessCropQuality, kFrameLongSide * W / H, kFrameLongSide);
    if (!data2) return std::nullopt;

    images["imageData1"] = foundation::Value(std::move(*data1));
    images["imageData2"] = foundation::Value(std::move(*data2));
    images["imageData3"] = foundation::Value(std::move(*data3));
    return images;
}

UIImageRef TextureLiveness::normalizedImage(const UIImageRef& image) const {
    if (!image) return nullptr;
    if (image->imageOrientation() == graphics::UIImageOrientation::up) return image;
    auto canvas = Canvas::make(image->size(), Canvas::Opacity::transparent, image->scale());
    if (!canvas) return nullptr;
    canvas->draw(*image, CGRect{{0, 0}, image->size()});
    return canvas->takeImage();
}

UIImageRef TextureLiveness::cropImage(const UIImage& image, CGRect rect) const {
    if (!isFinite(rect)) return nullptr;
    const CGFloat w = std::trunc(rect.size.width), h = std::trunc(rect.size.height);
    if (w < 1 || h < 1) return nullptr;
    auto canvas = Canvas::make({w, h}, Canvas::Opacity::transparent, image.scale());
    if (!canvas) return nullptr;
    // Shifting the image by the negated origin puts the rectangle's corner at the canvas's (0, 0).
    // Parts of the rectangle outside the image stay transparent.
    canvas->draw(image, CGPoint{-rect.origin.x, -rect.origin.y});
    return canvas->takeImage();
}

// Pixel (s, t) of the result is frame(rect.x + rect.w - s, rect.y + t), black outside
// the frame: what padding by p, mirroring and cropping at (Wp - p - x - w, y + p) give,
// with one resampling instead of two full-frame copies and three resamplings.
UIImageRef TextureLiveness::mirroredCropOnBlack(const UIImage& frame, CGRect rect) const {
    if (!isFinite(rect)) return nullptr;
    const CGFloat w = std::trunc(rect.size.width), h = std::trunc(rect.size.height);
    if (w < 1 || h < 1) return nullptr;
    // Black shows only where rect leaves the frame (the padding); inside, the frame covers it all.
    const CGSize size = frame.size();
    const bool padded = !CGRect{{0, 0}, size}.contains(rect.standardized());
    // At whole pixels an opaque frame is copied, and an opaque canvas, black from the
    // start, is painted only around the copy: the pixels of a black fill drawn over.
    const bool copied = frame.scale() == 1 && frame.isOpaque() && !frame.isGrey() &&
                        isWhole(rect.origin.x + rect.size.width) && isWhole(rect.origin.y);
    auto canvas = Canvas::make({w, h}, padded && copied ? Canvas::Opacity::opaque : Canvas::Opacity::transparent,
                               frame.scale());
    if (!canvas) return nullptr;
    if (padded && !copied) canvas->fill(CGRect{0, 0, w, h}, graphics::UIColor::black());
    // Together these map frame x to rect.x + rect.w - x. For x 216 and width 648, frame column
    // edge 864 lands at 0 and 216 at 648. The full width is used, not the truncated one, so a lost
    // fraction falls at the rectangle's left edge. With the two calls swapped, the shift itself
    // would be mirrored.
    canvas->translateBy(rect.origin.x + rect.size.width, -rect.origin.y);
    canvas->scaleBy(-1, 1);
    canvas->draw(frame, CGPoint{0, 0});
    return canvas->takeImage();
}

// The part of an image inside a whole-pixel rectangle, sharing its pixels (scale 1, tag
// up); nothing where cropImage would give nothing or the rectangle leaves the image.
UIImageRef TextureLiveness::regionOf(const UIImage& image, CGRect rect) {
    // With scale 1 and the up tag, points are bitmap pixels, so rect can index the matrix
    // directly.
    if (!isFinite(rect) || image.scale() != 1 || image.imageOrientation() != graphics::UIImageOrientation::up)
        return nullptr;
    const CGFloat w = std::trunc(rect.size.width), h = std::trunc(rect.size.height);
    // cv::Mat throws for a region that leaves the matrix, so the bounds are tested first.
    if (w < 1 || h < 1 || rect.origin.x < 0 || rect.origin.y < 0 || rect.origin.x + w > image.pixelWidth() ||
        rect.origin.y + h > image.pixelHeight())
        return nullptr;
    UIImageRef region = UIImage::make(image.bitmap()(cv::Rect(static_cast<int>(rect.origin.x),
                                                              static_cast<int>(rect.origin.y), static_cast<int>(w),
                                                              static_cast<int>(h))));
    if (region) region->markOpaque(image.isOpaque());
    return region;
}

UIImageRef TextureLiveness::padImage(const UIImage& image, graphics::UIEdgeInsets insets) const {
    const CGSize size = image.size();
    const CGSize padded{size.width + insets.left + insets.right, size.height + insets.top + insets.bottom};
    auto canvas = Canvas::make(padded, Canvas::Opacity::transparent, image.scale());
    if (!canvas) return nullptr;
    // The fill comes before the image, so black also shows through any translucent pixels. An 80 x
    // 60 image with insets of 10 gives a 100 x 80 canvas.
    canvas->fill(CGRect{{0, 0}, padded}, graphics::UIColor::black());
    canvas->draw(image, CGPoint{insets.left, insets.top});
    return canvas->takeImage();
}

std::optional<foundation::Bytes> TextureLiveness::resizedJPEG(const UIImage& image, double quality, double width,
                                                              double height) const {
    // std::round takes halves away from zero: 253.5 is 254.
    const double w = std::round(width), h = std::round(height);
    constexpr double kMin = std::numeric_limits<std::int32_t>::min(), kMax = std::numeric_limits<std::int32_t>::max();
    // Tested while still doubles, because converting an out-of-range value to an integer is
    // undefined. Zero and negative sizes pass here and are refused by processImageWithOpenCV, as
    // when a width of 0.4 rounds to 0.
    if (!std::isfinite(w) || !std::isfinite(h) || w < kMin || w > kMax || h < kMin || h > kMax) return std::nullopt;
    UIImageRef resized =
        OpenCVWrapper().processImageWithOpenCV(image, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    if (!resized) return std::nullopt;
    return imageio::JPEGCodec::encode(*resized, quality);
}

UIImageRef rotated(const UIImage& image, double degrees, bool flip) {
    if (image.bitmap().empty() || !std::isfinite(degrees)) return nullptr;
    const double angle = degrees / 180 * std::numbers::pi;
    const CGSize size = image.size();
    // Absolute values keep the box positive past 90 degrees. A 400 x 300 image needs about 300 x
    // 400 at 90 degrees and 495 x 495 at 45.
    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    const CGSize box{size.width * c + size.height * s, size.width * s + size.height * c};
    auto canvas = Canvas::make(box, Canvas::Opacity::transparent, 1.0);
    if (!canvas) return nullptr;
    // y grows downwards here, so the bitmap needs no vertical flip to come out upright.
    canvas->translateBy(box.width / 2, box.height / 2);
    // The transform set last acts on the image first: flip, then turn, then move to the middle of
    // the box. Flipping after the turn would reverse its direction. The rectangle drawn is centred
    // on the origin so that the turn is about the image's centre.
    canvas->rotateBy(angle);
    canvas->scaleBy(flip ? -1 : 1, 1);
    canvas->drawBitmap(image, CGRect{-size.width / 2, -size.height / 2, size.width, size.height});
    return canvas->takeImage();
}

}  // namespace kavori
