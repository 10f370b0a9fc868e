#include <gtest/gtest.h>

#include <fstream>

#include "imageio/JPEGCodec.h"
#include "support/TempDir.h"
#include "uikit/UIImageContentsOfFile.h"

namespace {

void write(const std::filesystem::path& path, const foundation::Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(ImageFileTest, AJpegFileDecodesWithItsOrientationAndAnythingElseGivesNothing) {
    kavori::testing::TempDir dir;
    cv::Mat pixels(30, 40, CV_8UC4, cv::Scalar(10, 200, 30, 255));
    auto tagged = graphics::UIImage::make(pixels)->withOrientation(graphics::UIImageOrientation::right);
    auto jpeg = imageio::JPEGCodec::encode(*tagged, 0.9);
    ASSERT_TRUE(jpeg);
    write(dir.path() / "good.jpg", *jpeg);
    write(dir.path() / "truncated.jpg", foundation::Bytes(jpeg->begin(), jpeg->begin() + jpeg->size() / 3));
    write(dir.path() / "empty.jpg", {});

    auto image = uikit::UIImageContentsOfFile(dir.path() / "good.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::right);
    EXPECT_EQ(image->scale(), 1);

    for (const char* bad : {"truncated.jpg", "empty.jpg", "missing.jpg", ""}) {
        EXPECT_FALSE(uikit::UIImageContentsOfFile(bad[0] ? dir.path() / bad : std::filesystem::path()))
            << "'" << bad << "'";
    }
    EXPECT_FALSE(uikit::UIImageContentsOfFile(dir.path())) << "a folder";
}

}  // namespace
