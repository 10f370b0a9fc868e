#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Document/DocumentCropGeometry.h"

using kavori::DocumentCropGeometry;
using Region = DocumentCropGeometry::VisibleRegion;

namespace {

TEST(DocumentCropGeometryTest, VisibleRegionByPictureShape) {
    struct Case {
        graphics::CGSize picture, bounds;
        Region expected;
    };
    const Case cases[] = {
        // Upright in a taller view: bands of 120 above and below.
        {{1080, 1920}, {360, 720}, {{1080, 2160}, {0, -120}}},
        // Upright in a view of the picture's own proportions: no bands.
        {{1080, 1920}, {360, 640}, {{1080, 1920}, {0, 0}}},
        // Upright in a wider view: cut at top and bottom.
        {{1080, 1920}, {360, 360}, {{1080, 1080}, {0, 420}}},
        // Wide in a view twice as wide as high: bands at the left and right.
        {{1920, 1080}, {720, 360}, {{2160, 1080}, {-120, 0}}},
        // Wide in a portrait view: only the middle shows.
        {{1920, 1080}, {360, 720}, {{540, 1080}, {690, 0}}},
        // Square: offset stays zero whatever the width taken.
        {{1000, 1000}, {360, 720}, {{500, 1000}, {0, 0}}},
        {{1000, 1000}, {720, 360}, {{2000, 1000}, {0, 0}}},
    };
    for (const auto& c : cases) {
        const auto region = DocumentCropGeometry::visibleRegion(c.picture, c.bounds);
        ASSERT_TRUE(region);
        EXPECT_EQ(*region, c.expected) << c.picture.width << "x" << c.picture.height << " in " << c.bounds.width
                                       << "x" << c.bounds.height;
    }
}

TEST(DocumentCropGeometryTest, CropMapsViewPointsIntoTheVisibleBand) {
    // 1080 x 1920 in 360 x 720: three pixels a point, band starting 120 above the picture.
    const auto crop = DocumentCropGeometry::crop({1080, 1920}, {360, 720}, {{20, 200}, {320, 200}});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size, (graphics::CGSize{960, 600}));
    // View point (20, 200) is band pixel (60, 600), picture pixel (60, 480).
    EXPECT_EQ(crop->imageOrigin, (graphics::CGPoint{-60, -480}));
    EXPECT_EQ(crop->visibleBand, (graphics::CGRect{-60, -600, 1080, 2160}));

    // The initial 150 x 150 rectangle at (0, 0) is the view's top-left corner, which
    // lies in the transparent band above the picture.
    const auto corner = DocumentCropGeometry::crop({1080, 1920}, {360, 720}, {{0, 0}, {150, 150}});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->size, (graphics::CGSize{450, 450}));
    EXPECT_EQ(corner->imageOrigin, (graphics::CGPoint{0, 120}));
    EXPECT_EQ(corner->visibleBand, (graphics::CGRect{0, 0, 1080, 2160}));

    // A wide picture: the band starts 690 pixels into it.
    const auto wide = DocumentCropGeometry::crop({1920, 1080}, {360, 720}, {{0, 0}, {360, 720}});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size, (graphics::CGSize{540, 1080}));
    EXPECT_EQ(wide->imageOrigin, (graphics::CGPoint{-690, 0}));
}

TEST(DocumentCropGeometryTest, NothingForEmptyOrNonFiniteSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(DocumentCropGeometry::visibleRegion({1080, 1920}, {0, 0}));
    EXPECT_FALSE(DocumentCropGeometry::visibleRegion({1080, 1920}, {360, 0}));
    EXPECT_FALSE(DocumentCropGeometry::visibleRegion({1080, 1920}, {nan, 720}));
    EXPECT_FALSE(DocumentCropGeometry::crop({1080, 1920}, {0, 0}, {{0, 0}, {150, 150}}));
    EXPECT_FALSE(DocumentCropGeometry::crop({1080, 1920}, {360, 720}, {{0, 0}, {0, 150}}));
    EXPECT_FALSE(DocumentCropGeometry::crop({1080, 1920}, {360, 720}, {{0, 0}, {150, -1}}));
    EXPECT_FALSE(DocumentCropGeometry::crop({1080, 1920}, {360, 720}, {{inf, 0}, {150, 150}}));
    EXPECT_FALSE(DocumentCropGeometry::crop({0, 0}, {360, 720}, {{0, 0}, {150, 150}}));
    EXPECT_FALSE(DocumentCropGeometry::crop({1080, 1920}, {1e-300, 720}, {{0, 0}, {1e300, 150}}));
}

TEST(DocumentCropGeometryTest, TheReachIsThePictureUnderTheCanvasAndOnePixelMore) {
    using Reach = DocumentCropGeometry::Reach;
    struct Case {
        const char* name;
        graphics::CGSize picture, bounds;
        graphics::CGRect rect;
        Reach expected;
    };
    const Case cases[] = {
        // 1080 x 1920 in 360 x 640: three pixels a point, no bands.
        {"inside at whole pixels", {1080, 1920}, {360, 640}, {{20, 200}, {320, 200}}, {59, 599, 962, 602, true}},
        // 1.44 pixels a point, the band 0.24 above the picture: the canvas starts at
        // (28.8, 359.76) of the picture and is 483 x 302 pixels.
        {"inside at fractional pixels", {540, 960}, {375, 667}, {{20, 250}, {335, 209.375}}, {27, 358, 486, 305, true}},
        {"at the corners, cut by the picture", {1080, 1920}, {360, 640}, {{0, 0}, {360, 640}}, {0, 0, 1080, 1920, true}},
        // 120 rows of band above the picture: the canvas shows rows 0...329 of it.
        {"leaving it into the band above", {1080, 1920}, {360, 720}, {{0, 0}, {150, 150}}, {0, 0, 451, 331, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto crop = DocumentCropGeometry::crop(c.picture, c.bounds, c.rect);
        ASSERT_TRUE(crop);
        const int w = static_cast<int>(std::ceil(crop->size.width - 1e-6));
        const int h = static_cast<int>(std::ceil(crop->size.height - 1e-6));
        const auto reach = DocumentCropGeometry::reach(*crop, c.picture, w, h);
        ASSERT_TRUE(reach);
        EXPECT_EQ(*reach, c.expected) << reach->x << "," << reach->y << " " << reach->width << "x" << reach->height;
    }
    // Wholly in the band above the picture: none of it.
    const auto above = DocumentCropGeometry::crop({1080, 1920}, {360, 720}, {{0, 0}, {100, 30}});
    EXPECT_FALSE(DocumentCropGeometry::reach(*above, {1080, 1920}, 300, 90));
}

}  // namespace
