/*
 * Writes image files into a temporary folder and loads them back by path or by name. Readable
 * files must give back their pixels, alpha and orientation, while damaged, absent or refused ones
 * must give an empty result.
 */
#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "imageio/JPEGCodec.h"
#include "support/ImageFiles.h"
#include "support/TempDir.h"
#include "uikit/UIImageContentsOfFile.h"
#include "uikit/UIImageNamed.h"

namespace {

using kavori::testing::writeFile;

TEST(ImageFileTest, AJpegFileDecodesWithItsOrientationAndAnythingElseGivesNothing) {
    kavori::testing::TempDir dir;
    // cv::Mat takes rows before columns, so this picture is 40 wide and 30 high.
    cv::Mat pixels(30, 40, CV_8UC4, cv::Scalar(10, 200, 30, 255));
    auto tagged = graphics::UIImage::make(pixels)->withOrientation(graphics::UIImageOrientation::right);
    auto jpeg = imageio::JPEGCodec::encode(*tagged, 0.9);
    ASSERT_TRUE(jpeg);
    writeFile(dir.path() / "good.jpg", *jpeg);
    writeFile(dir.path() / "truncated.jpg", foundation::Bytes(jpeg->begin(), jpeg->begin() + jpeg->size() / 3));
    writeFile(dir.path() / "empty.jpg", {});

    auto image = uikit::UIImageContentsOfFile(dir.path() / "good.jpg");
    ASSERT_TRUE(image);
    // The width stays 40 despite the orientation: the pixels are not turned, and the orientation
    // travels beside them.
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::right);
    EXPECT_EQ(image->scale(), 1);

    for (const char* bad : {"truncated.jpg", "empty.jpg", "missing.jpg", ""}) {
        // A name that starts with its terminator becomes an empty path, because joining it to the
        // folder would only name the folder, which is checked separately below.
        EXPECT_FALSE(uikit::UIImageContentsOfFile(bad[0] ? dir.path() / bad : std::filesystem::path()))
            << "'" << bad << "'";
    }
    EXPECT_FALSE(uikit::UIImageContentsOfFile(dir.path())) << "a folder";
}

TEST(ImageFileTest, APngFileDecodesWithItsAlpha) {
    kavori::testing::TempDir dir;
    cv::Mat pixels(30, 40, CV_8UC4, cv::Scalar(10, 200, 30, 128));
    writeFile(dir.path() / "picture.png", kavori::testing::pngBytes(pixels));
    auto image = uikit::UIImageContentsOfFile(dir.path() / "picture.png");
    ASSERT_TRUE(image);
    // PNG is lossless, so exact values can be compared. Green stays 200 beside an alpha of 128,
    // which shows that colours are not premultiplied.
    EXPECT_EQ(image->bitmap().at<cv::Vec4b>(5, 5), cv::Vec4b(10, 200, 30, 128));
}

TEST(ImageFileTest, ANamedImageTheDecoderRefusesIsNoImageNotAnException) {
    kavori::testing::TempDir dir;
    writeFile(dir.path() / "huge.png", kavori::testing::pngDeclaringSize(100000, 100000));
    writeFile(dir.path() / "small.png", kavori::testing::pngBytes(cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 255))));
    const foundation::Bundle bundle(dir.path());
    EXPECT_FALSE(uikit::UIImageNamed("huge", bundle));
    // Loading a good file from the same bundle shows that the refusal above concerns the image,
    // not the lookup.
    EXPECT_TRUE(uikit::UIImageNamed("small", bundle));
}

}  // namespace
