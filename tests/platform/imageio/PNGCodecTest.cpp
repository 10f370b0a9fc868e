// PNG files as the image layer reads them, and image sources made from files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "imageio/CGImageDestination.h"
#include "imageio/CGImageProperties.h"
#include "imageio/CGImageSource.h"
#include "imageio/JPEGCodec.h"
#include "imageio/PNGCodec.h"
#include "support/ImageFiles.h"
#include "support/TempDir.h"

using namespace imageio;
using kavori::testing::pngBytes;
using kavori::testing::pngDeclaringSize;
using kavori::testing::writeFile;

namespace {

// Pixels that differ everywhere, with every alpha from clear to opaque.
cv::Mat colourWithAlpha() {
    // The matrix has 3 rows and 4 columns. Blue steps by 20 along x, green by 60 along y, and
    // alpha falls by 20 a pixel from 255 at the first to 255 - 20 * 11 = 35 at the last. No two
    // pixels are alike, so a swapped row, column or channel changes the comparison.
    cv::Mat m(3, 4, CV_8UC4);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uchar>(20 * x), static_cast<uchar>(60 * y), 200,
                                              static_cast<uchar>(255 - 20 * (x + 4 * y)));
    return m;
}

// Compares the decoded bitmap with the matrix that went into the file. Colours must come back
// unmultiplied: the last pixel has alpha 35 and red 200, and premultiplying would turn that red
// into about 27.
TEST(PNGCodec, ColourKeepsItsPixelsAndStraightAlphaExactly) {
    const cv::Mat pixels = colourWithAlpha();
    auto image = PNGCodec::decode(pngBytes(pixels));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::up);
    // Size is width by height, so the matrix of 3 rows and 4 columns reads as 4 by 3.
    EXPECT_EQ(image->size(), (graphics::CGSize{4, 3}));
    // The type is asserted first because cv::norm can only compare matrices of one type.
    ASSERT_EQ(image->bitmap().type(), CV_8UC4);
    // NORM_INF is the largest difference in any channel of any pixel, so 0 means that every byte
    // matches.
    EXPECT_EQ(cv::norm(image->bitmap(), pixels, cv::NORM_INF), 0);
    EXPECT_FALSE(image->isOpaque());
}

TEST(PNGCodec, EveryLayoutBecomesOneTheImagesKeep) {
    cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(10, 120, 250));
    // One pixel in the last row and column differs from the fill, which shows whether positions
    // survive as well as colours.
    bgr.at<cv::Vec3b>(1, 2) = {1, 2, 3};
    auto colour = PNGCodec::decode(pngBytes(bgr));
    ASSERT_TRUE(colour);
    ASSERT_EQ(colour->bitmap().type(), CV_8UC4);
    EXPECT_EQ(colour->bitmap().at<cv::Vec4b>(0, 0), cv::Vec4b(10, 120, 250, 255));
    EXPECT_EQ(colour->bitmap().at<cv::Vec4b>(1, 2), cv::Vec4b(1, 2, 3, 255));
    EXPECT_TRUE(colour->isOpaque());

    // Grey stays at one byte a pixel instead of being widened to four channels, so the pixel is
    // read as a uchar.
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(77));
    auto greyImage = PNGCodec::decode(pngBytes(grey));
    ASSERT_TRUE(greyImage);
    EXPECT_TRUE(greyImage->isGrey());
    EXPECT_EQ(greyImage->bitmap().at<uchar>(1, 1), 77);

    // A 16-bit sample of 257 * n is the exact widening of the 8-bit value n: 257 * 40 = 10280
    // comes back as 40, and 65535 = 257 * 255 comes back as 255. Such values leave no room for
    // rounding differences.
    cv::Mat deep(2, 2, CV_16UC3, cv::Scalar(257 * 40, 257 * 100, 65535));
    auto deepImage = PNGCodec::decode(pngBytes(deep));
    ASSERT_TRUE(deepImage);
    ASSERT_EQ(deepImage->bitmap().type(), CV_8UC4);
    EXPECT_EQ(deepImage->bitmap().at<cv::Vec4b>(1, 1), cv::Vec4b(40, 100, 255, 255));
}

TEST(PNGCodec, BadOrHugeFilesGiveNoImageAndNoException) {
    const foundation::Bytes good = pngBytes(colourWithAlpha());
    foundation::Bytes corrupt = good;
    // Flips bits from byte 40 up to the 12-byte end chunk. The signature and the header chunk fill
    // the first 33 bytes and stay intact, so the file still looks like a PNG until its later data
    // is read.
    for (std::size_t i = 40; i < corrupt.size() - 12; ++i) corrupt[i] ^= 0x5A;
    struct Row {
        const char* name;
        foundation::Bytes bytes;
    };
    // The sizes cover both ends: a zero width, a picture that would need 40 GB at four bytes a
    // pixel, and 0x80000000, which is one more than a 32-bit int can hold. The JPEG row is a valid
    // picture in another format.
    const Row rows[] = {
        {"truncated", foundation::Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"corrupt image data", corrupt},
        {"the signature only", foundation::Bytes(good.begin(), good.begin() + 8)},
        {"declaring 100000 x 100000 pixels", pngDeclaringSize(100000, 100000)},
        {"declaring no width", pngDeclaringSize(0, 10)},
        {"declaring more than an int holds", pngDeclaringSize(0x80000000u, 1)},
        {"a JPEG", *JPEGCodec::encode(*graphics::UIImage::make(colourWithAlpha()), 0.9)},
        {"empty", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(PNGCodec::decode(row.bytes));
    }
    // The header parses by itself, so decode's refusal of the same bytes is not due to a malformed
    // header.
    const auto huge = pngDeclaringSize(100000, 100000);
    EXPECT_EQ(PNGCodec::readHeader(huge.data(), huge.size())->width, 100000) << "refused for its size alone";
}

TEST(CGImageSource, APngIsAnImageOfItsOwnTypeThatOnlyReads) {
    auto source = CGImageSource::createWithData(pngBytes(colourWithAlpha()));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), std::optional<std::string>(kUTTypePNG));
    EXPECT_EQ(source->count(), 1u);
    auto properties = source->copyPropertiesAtIndex(0);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->at(kCGImagePropertyPixelWidth), foundation::Value(4));
    EXPECT_EQ(properties->at(kCGImagePropertyPixelHeight), foundation::Value(3));
    auto image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(cv::norm(image->bitmap(), colourWithAlpha(), cv::NORM_INF), 0);
    // Index 0 is the only image, in line with a count of 1; the next index gives no image.
    EXPECT_FALSE(source->createImageAtIndex(1));

    // JPEG is the one type written: a PNG source makes no file.
    auto destination = CGImageDestination::createWithData(kUTTypeJPEG, 1);
    const foundation::Dictionary properties2;
    // Adding the source reports nothing here; the failure shows only when the destination is
    // finalized.
    destination->addImageFromSource(*source, 0, &properties2);
    EXPECT_FALSE(destination->finalize());
    EXPECT_FALSE(CGImageDestination::createWithData(kUTTypePNG, 1));
}

TEST(CGImageSource, APathIsReadOnlyWhenItIsAFileOfImageSize) {
    kavori::testing::TempDir dir;
    writeFile(dir.path() / "picture.png", pngBytes(colourWithAlpha()));
    writeFile(dir.path() / "picture.jpg", *JPEGCodec::encode(*graphics::UIImage::make(colourWithAlpha()), 0.9));
    writeFile(dir.path() / "empty.png", {});
    writeFile(dir.path() / "notes.png", {'n', 'o', 't', 'e', 's'});
    std::filesystem::create_directory(dir.path() / "folder.png");
    // Opening a pipe for reading normally blocks until a writer appears, and this one has no
    // writer, so a source that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
    {
        // The file is created empty and then extended to one byte over the limit, the smallest
        // size that must be refused, with no need to write that much data.
        std::ofstream(dir.path() / "huge.png").close();
        std::filesystem::resize_file(dir.path() / "huge.png", CGImageSource::kMaxFileBytes + 1);
    }
    for (const char* image : {"picture.png", "picture.jpg"}) {
        SCOPED_TRACE(image);
        auto source = CGImageSource::createWithURL(dir.path() / image);
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->createImageAtIndex(0));
    }
    auto text = CGImageSource::createWithURL(dir.path() / "notes.png");
    ASSERT_TRUE(text) << "a readable file is a source, of no type";
    EXPECT_FALSE(text->type());
    // An entry with no characters is passed as an empty path, because appending it to dir.path()
    // would name the folder itself.
    for (const char* unreadable : {"empty.png", "missing.png", "folder.png", "pipe.png", "huge.png", ""}) {
        SCOPED_TRACE(unreadable);
        EXPECT_FALSE(CGImageSource::createWithURL(*unreadable ? dir.path() / unreadable : std::filesystem::path()));
    }
}

}  // namespace
