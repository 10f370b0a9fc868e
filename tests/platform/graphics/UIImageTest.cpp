/*
 * Pins down how images, orientation tags and colours behave as values, using small bitmaps built
 * in memory. The image tests go through UIImage::make, whose result tests false for input it
 * refuses, and derive retagged images from it. The mapping and colour tests need no bitmap, and no
 * test leaves state for another.
 */
#include <gtest/gtest.h>

#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"

using namespace graphics;

TEST(UIImage, MakeAcceptsBgraAndGreyOnly) {
    EXPECT_TRUE(UIImage::make(cv::Mat(4, 3, CV_8UC4, cv::Scalar::all(255))));
    EXPECT_TRUE(UIImage::make(cv::Mat(4, 3, CV_8UC1, cv::Scalar(7))));
    EXPECT_FALSE(UIImage::make(cv::Mat(4, 3, CV_8UC3)));
    EXPECT_FALSE(UIImage::make(cv::Mat(4, 3, CV_16UC4)));
    EXPECT_FALSE(UIImage::make(cv::Mat()));
    EXPECT_FALSE(UIImage::make(cv::Mat(4, 3, CV_8UC4), 0));
    // NaN fails every ordered comparison, so a plain test for scale <= 0 would let it through; it
    // has to be refused as zero is.
    EXPECT_FALSE(UIImage::make(cv::Mat(4, 3, CV_8UC4), std::nan("")));
}

TEST(UIImage, SizeIsInPointsAndFollowsTheOrientationTag) {
    // cv::Mat takes rows first, so this is 720 wide and 1280 high; scale 2 makes it 360 by 640
    // points, and the quarter turn of right swaps the two.
    auto image = UIImage::make(cv::Mat(1280, 720, CV_8UC4, cv::Scalar::all(255)), 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (CGSize{360, 640}));
    auto right = image->withOrientation(UIImageOrientation::right);
    EXPECT_EQ(right->size(), (CGSize{640, 360}));
    EXPECT_EQ(right->scale(), 2);
    EXPECT_EQ(image->withOrientation(UIImageOrientation::downMirrored)->size(), (CGSize{360, 640}));
}

TEST(UIImage, RetaggingKeepsTheBitmapButMakesANewObject) {
    auto image = UIImage::make(cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(255)));
    auto mirrored = image->withOrientation(UIImageOrientation::upMirrored);
    EXPECT_NE(mirrored.get(), image.get());
    // Equal data pointers mean the pixels are shared, so a write through one bitmap would show in
    // the other.
    EXPECT_EQ(mirrored->bitmap().data, image->bitmap().data);
    EXPECT_EQ(mirrored->imageOrientation(), UIImageOrientation::upMirrored);
    EXPECT_EQ(image->imageOrientation(), UIImageOrientation::up);
}

TEST(UIImage, TravelsInAValueAsTheSameObject) {
    UIImageRef image = UIImage::make(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)));
    foundation::Dictionary d{{"faceCrop", foundation::Value(image)}};
    EXPECT_EQ(d["faceCrop"].objectAs<UIImage>(), image);
}

TEST(UIImage, OpacityIsComputedFromAlpha) {
    cv::Mat pixels(3, 3, CV_8UC4, cv::Scalar::all(255));
    EXPECT_TRUE(UIImage::make(pixels.clone())->isOpaque());
    // Channel 3 is alpha; one pixel of nine at 254 is enough to make the image not opaque.
    pixels.at<cv::Vec4b>(2, 2)[3] = 254;
    EXPECT_FALSE(UIImage::make(pixels)->isOpaque());
    EXPECT_TRUE(UIImage::make(cv::Mat(3, 3, CV_8UC1, cv::Scalar(0)))->isOpaque());
}

TEST(UIImageOrientation, ExifValuesMapBothWays) {
    const struct {
        int exif;
        UIImageOrientation tag;
    } table[] = {{1, UIImageOrientation::up},           {2, UIImageOrientation::upMirrored},
                 {3, UIImageOrientation::down},         {4, UIImageOrientation::downMirrored},
                 {5, UIImageOrientation::leftMirrored}, {6, UIImageOrientation::right},
                 {7, UIImageOrientation::rightMirrored}, {8, UIImageOrientation::left}};
    for (const auto& row : table) {
        EXPECT_EQ(fromExifOrientation(row.exif), row.tag) << row.exif;
        EXPECT_EQ(exifOrientation(row.tag), row.exif) << row.exif;
    }
    // Values just outside 1 to 8 fall back to up.
    EXPECT_EQ(fromExifOrientation(0), UIImageOrientation::up);
    EXPECT_EQ(fromExifOrientation(9), UIImageOrientation::up);
}

TEST(UIColor, NamedColoursAndWhiteForms) {
    EXPECT_EQ(UIColor::yellow(), UIColor(1, 1, 0, 1));
    EXPECT_EQ(UIColor::clear().alphaComponent(), 0);
    EXPECT_EQ(UIColor::black().withAlphaComponent(0.7), UIColor(0, 0, 0, 0.7));
    EXPECT_EQ(UIColor::colorWithWhite(2.0 / 3.0, 0.5), UIColor::lightGray().withAlphaComponent(0.5));
    EXPECT_DOUBLE_EQ(UIColor::rgb255(42, 62, 80).greenComponent(), 62 / 255.0);
    // Components are clamped to 0 to 1: 2 becomes 1, -1 becomes 0 and 3 becomes 1.
    EXPECT_EQ(UIColor(2, -1, 0.5, 3), UIColor(1, 0, 0.5, 1));
}
