/*
 * Works out which part of a picture a view shows, where the picture must be drawn so that a canvas
 * holds just the crop rectangle, and which picture pixels that drawing touches. The crop step
 * scales view units to picture pixels through the visible region; the reach step takes the
 * finished crop and the canvas size.
 */
#include "Document/DocumentCropGeometry.h"

#include <algorithm>
#include <cmath>

namespace kavori {

namespace {

bool positiveFinite(graphics::CGFloat v) { return std::isfinite(v) && v > 0; }
bool positiveFinite(graphics::CGSize s) { return positiveFinite(s.width) && positiveFinite(s.height); }

}  // namespace

// Only the bounds are checked here; crop checks the picture before it calls.
std::optional<DocumentCropGeometry::VisibleRegion> DocumentCropGeometry::visibleRegion(graphics::CGSize picture,
                                                                                       graphics::CGSize bounds) {
    if (!positiveFinite(bounds)) return std::nullopt;
    const graphics::CGFloat r = bounds.width / bounds.height;
    const graphics::CGFloat w = picture.width, h = picture.height;
    // A portrait picture keeps its full width and the band is centred vertically. A 3000 x 4000
    // picture in a 400 x 500 view has r = 0.8, a band 3750 high and an offset of 125. A narrower
    // view with r = 0.5 gives 6000 and -1000, so the band may reach past the picture.
    if (w < h) return VisibleRegion{{w, w / r}, {0, (h - w / r) / 2}};
    if (w > h) return VisibleRegion{{h * r, h}, {(w - h * r) / 2, 0}};
    return VisibleRegion{{h * r, h}, {0, 0}};
}

std::optional<DocumentCropGeometry::Crop> DocumentCropGeometry::crop(graphics::CGSize picture,
                                                                     graphics::CGSize bounds,
                                                                     graphics::CGRect cropRect) {
    if (!positiveFinite(picture) || !positiveFinite(cropRect.size)) return std::nullopt;
    if (!std::isfinite(cropRect.origin.x) || !std::isfinite(cropRect.origin.y)) return std::nullopt;
    const auto visible = visibleRegion(picture, bounds);
    if (!visible) return std::nullopt;
    // Equal on both axes, since the band has the view's proportions.
    const graphics::CGFloat sx = visible->size.width / bounds.width;
    const graphics::CGFloat sy = visible->size.height / bounds.height;
    // Positions from here on are relative to the crop's top left corner, hence the minus signs. In
    // the 400 x 500 view above the scale is 7.5, so a crop at (40, 100) of 320 x 200 gives size
    // 2400 x 1500, band origin (-300, -750) and image origin (-300, -875).
    const graphics::CGPoint bandOrigin{-cropRect.origin.x * sx, -cropRect.origin.y * sy};
    Crop crop;
    crop.size = {cropRect.size.width * sx, cropRect.size.height * sy};
    crop.imageOrigin = {bandOrigin.x - visible->offset.x, bandOrigin.y - visible->offset.y};
    crop.visibleBand = {bandOrigin, visible->size};
    // Finite inputs can still overflow or shrink to zero when multiplied, so the result is checked
    // again.
    if (!positiveFinite(crop.size)) return std::nullopt;
    return crop;
}

std::optional<DocumentCropGeometry::Reach> DocumentCropGeometry::reach(const Crop& crop, graphics::CGSize picture,
                                                                       int canvasWidth, int canvasHeight) {
    // A resampled canvas pixel blends the picture's pixel at its position and the next;
    // one more on each side covers a position that rounds across a pixel's edge.
    constexpr double kNeighbours = 1;
    // The canvas in the picture's pixels.
    const double left = -crop.imageOrigin.x, top = -crop.imageOrigin.y;
    const double right = left + canvasWidth, bottom = top + canvasHeight;
    // Rounding outwards and clamping keeps the range inside the picture: left 300 and right 2700
    // in a picture 3000 wide give x0 = 299, x1 = 2701 and a width of 2402.
    const double x0 = std::max(0.0, std::floor(left) - kNeighbours), y0 = std::max(0.0, std::floor(top) - kNeighbours);
    const double x1 = std::min(picture.width, std::ceil(right) + kNeighbours);
    const double y1 = std::min(picture.height, std::ceil(bottom) + kNeighbours);
    // Nothing to draw when the canvas lies clear of the picture.
    if (!(x0 < x1 && y0 < y1)) return std::nullopt;
    const graphics::CGRect& band = crop.visibleBand;
    // Coverage is judged by the canvas's exact edges, without the extra neighbours, so a crop
    // flush with the picture's edge still counts as inside.
    const bool insidePicture = left >= 0 && top >= 0 && right <= picture.width && bottom <= picture.height;
    const bool insideBand = band.minX() <= 0 && band.minY() <= 0 && band.maxX() >= canvasWidth &&
                            band.maxY() >= canvasHeight;
    return Reach{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0),
                 insidePicture && insideBand};
}

}  // namespace kavori
