#include "Document/DocumentCropGeometry.h"

#include <cmath>

namespace kavori {

namespace {

bool positiveFinite(graphics::CGFloat v) { return std::isfinite(v) && v > 0; }
bool positiveFinite(graphics::CGSize s) { return positiveFinite(s.width) && positiveFinite(s.height); }

}  // namespace

std::optional<DocumentCropGeometry::VisibleRegion> DocumentCropGeometry::visibleRegion(graphics::CGSize picture,
                                                                                       graphics::CGSize bounds) {
    if (!positiveFinite(bounds)) return std::nullopt;
    const graphics::CGFloat r = bounds.width / bounds.height;
    const graphics::CGFloat w = picture.width, h = picture.height;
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
    const graphics::CGPoint bandOrigin{-cropRect.origin.x * sx, -cropRect.origin.y * sy};
    Crop crop;
    crop.size = {cropRect.size.width * sx, cropRect.size.height * sy};
    crop.imageOrigin = {bandOrigin.x - visible->offset.x, bandOrigin.y - visible->offset.y};
    crop.visibleBand = {bandOrigin, visible->size};
    if (!positiveFinite(crop.size)) return std::nullopt;
    return crop;
}

}  // namespace kavori
