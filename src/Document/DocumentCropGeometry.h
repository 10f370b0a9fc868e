#pragma once

#include <optional>

#include "graphics/Geometry.h"

namespace kavori {

// Where the document camera's crop rectangle, given in the view's points, falls in a
// captured picture. The view stands for a region with the view's own proportions: as
// wide as an upright picture and centred on it, as high as a wide picture and centred on
// it, as high as a square one from its top-left corner. The crop is the view rectangle
// mapped into that region at the picture's own resolution. The region need not lie inside
// the picture: for an upright picture on a view of taller proportions (a tall phone
// screen) it reaches past the picture's top and bottom, for a wide picture on a view of
// wider proportions past its sides, and the crop is transparent wherever it lies outside
// the picture; otherwise the region is a band of the picture. Pure; any thread.
//
//   auto crop = DocumentCropGeometry::crop(image->size(), bounds.size, {origin, {w, h}});
//   if (!crop) return reportError();
//   canvas = Canvas::make(crop->size); canvas->clip(crop->visibleBand);
//   canvas->draw(*image, crop->imageOrigin);
class DocumentCropGeometry {
public:
    // That region of a picture: its size and where its top-left corner lies in the
    // picture (negative where the region reaches past the picture).
    struct VisibleRegion {
        graphics::CGSize size;
        graphics::CGPoint offset;
        friend bool operator==(const VisibleRegion&, const VisibleRegion&) = default;
    };

    // How to draw the crop in one pass: a canvas of `size`, the picture drawn with its
    // top-left corner at imageOrigin, clipped to visibleBand (the region in canvas terms).
    struct Crop {
        graphics::CGSize size;
        graphics::CGPoint imageOrigin;
        graphics::CGRect visibleBand;
        friend bool operator==(const Crop&, const Crop&) = default;
    };

    // r = bounds width / height. An upright picture (w < h) keeps its width and is cut
    // to w / r in height, centred; a wide or square one keeps its height and takes
    // h * r in width, centred only when wide. Nothing for bounds without a positive
    // finite width and height.
    static std::optional<VisibleRegion> visibleRegion(graphics::CGSize picture, graphics::CGSize bounds);

    // Nothing when the bounds, the picture or the crop rectangle has no positive finite
    // size, or the crop's origin is not finite.
    static std::optional<Crop> crop(graphics::CGSize picture, graphics::CGSize bounds, graphics::CGRect cropRect);

    // The pixels of the picture that a crop's canvas of canvasWidth x canvasHeight pixels
    // reads: those under it and one more on each side (for the neighbours a resampler
    // blends in), within the picture. Drawn at imageOrigin + (x, y), those pixels alone
    // give the canvas what the whole picture gives it. coversCanvas: the canvas lies
    // within the picture and the visible band, so every pixel of it is the picture's.
    // Nothing when the canvas shows none of the picture.
    struct Reach {
        int x, y, width, height;
        bool coversCanvas;
        friend bool operator==(const Reach&, const Reach&) = default;
    };
    static std::optional<Reach> reach(const Crop& crop, graphics::CGSize picture, int canvasWidth, int canvasHeight);
};

}  // namespace kavori
