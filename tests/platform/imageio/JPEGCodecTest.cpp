/*
 * Checks the JPEG codec by encoding generated pictures in memory and decoding them again, whole,
 * cut short or with chosen bytes overwritten. Pixels, orientation tag and channel count must
 * survive a round trip, while damaged input must give an empty result or, where only the EXIF
 * block is bad, at most an untagged image. The last test reads the same kind of bytes through
 * CGImageSource, which reports type, count and properties.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "imageio/CGImageSource.h"
#include "imageio/JPEGCodec.h"

using namespace imageio;
using graphics::UIImage;
using graphics::UIImageOrientation;

namespace {

// A smooth colour gradient: JPEG keeps it within a few levels.
cv::Mat gradient(int w, int h) {
    cv::Mat m(h, w, CV_8UC4);
    // The division is done in int before the cast, so values stay below 255: in a picture 64 wide
    // the last column gets 63 * 255 / 64 = 251.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uchar>(x * 255 / w), static_cast<uchar>(y * 255 / h),
                                              static_cast<uchar>(128), 255);
    return m;
}

foundation::Bytes encoded(int w, int h, UIImageOrientation o = UIImageOrientation::up, double q = 0.9) {
    return *JPEGCodec::encode(*UIImage::make(gradient(w, h), 1, o), q);
}

}  // namespace

TEST(JPEGCodec, RoundTripKeepsTheBitmapAsStoredAndTheTag) {
    const cv::Mat pixels = gradient(64, 48);
    // The image gets a clone, so the comparison below is against pixels the codec has never held.
    auto bytes = JPEGCodec::encode(*UIImage::make(pixels.clone(), 1, UIImageOrientation::right), 0.9);
    ASSERT_TRUE(bytes);
    auto image = JPEGCodec::decode(*bytes);
    ASSERT_TRUE(image);
    // The turn is recorded only in the tag: the bitmap stays 64 by 48 and just size() swaps the
    // sides.
    EXPECT_EQ(image->pixelWidth(), 64);
    EXPECT_EQ(image->pixelHeight(), 48);
    EXPECT_EQ(image->imageOrientation(), UIImageOrientation::right);
    EXPECT_EQ(image->size(), (graphics::CGSize{48, 64}));
    // NORM_INF is the largest difference in any channel of any pixel, so a single bad pixel would
    // fail this.
    EXPECT_LE(cv::norm(image->bitmap(), pixels, cv::NORM_INF), 12);
    EXPECT_TRUE(image->isOpaque());
}

TEST(JPEGCodec, EveryTagIsRecordedAsItsExifOrientation) {
    for (int exif = 1; exif <= 8; ++exif) {
        const auto tag = graphics::fromExifOrientation(exif);
        const auto bytes = encoded(16, 8, tag);
        // Orientation 1 must be recorded too: an empty result does not equal 1.
        EXPECT_EQ(JPEGCodec::readExifOrientation(bytes.data(), bytes.size()), exif);
        EXPECT_EQ(JPEGCodec::decode(bytes)->imageOrientation(), tag) << exif;
    }
}

TEST(JPEGCodec, GreyStaysGrey) {
    cv::Mat grey(20, 30, CV_8UC1, cv::Scalar(77));
    auto bytes = JPEGCodec::encode(*UIImage::make(grey), 0.9);
    auto image = JPEGCodec::decode(*bytes);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isGrey());
    EXPECT_NEAR(image->bitmap().at<uchar>(10, 10), 77, 2);
}

TEST(JPEGCodec, QualityChangesTheSize) {
    // Noise compresses badly, so quality has a large effect on the size; a flat picture would
    // hardly show it.
    cv::Mat noise(128, 128, CV_8UC4);
    cv::randu(noise, 0, 255);
    // The random fill covered alpha as well, so channel 3 is set back to 255 to make the image
    // opaque.
    cv::insertChannel(cv::Mat(noise.size(), CV_8UC1, cv::Scalar(255)), noise, 3);
    auto image = UIImage::make(noise);
    const auto low = JPEGCodec::encode(*image, 0.1), high = JPEGCodec::encode(*image, 1.0);
    EXPECT_LT(low->size() * 2, high->size());
    EXPECT_TRUE(JPEGCodec::encode(*image, -3));  // clamped, not refused
    EXPECT_EQ(JPEGCodec::encode(*image, 1e300), high);  // clamped to the best, not wrapped to the worst
}

TEST(JPEGCodec, TruncatedOrForeignBytesGiveNoImage) {
    const auto bytes = encoded(64, 64);
    // The cuts leave nothing, only the start marker, part of the headers, half the file, and all
    // but the last three bytes. The last one loses the end marker, so a nearly complete picture is
    // refused too, not filled in.
    for (std::size_t keep : {std::size_t{0}, std::size_t{2}, std::size_t{20}, bytes.size() / 2, bytes.size() - 3}) {
        const foundation::Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_FALSE(JPEGCodec::decode(cut)) << keep;
    }
    const foundation::Bytes text{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
    EXPECT_FALSE(JPEGCodec::decode(text));
    EXPECT_FALSE(JPEGCodec::decode(nullptr, 10));
}

TEST(JPEGCodec, EachThreadsKeptCodersSurviveBadInput) {
    // The decoder and encoder of a thread are reused: a damaged file in between must not
    // change what the next calls give.
    const auto bytes = encoded(64, 48, UIImageOrientation::up, 0.8);
    const auto first = JPEGCodec::decode(bytes);
    ASSERT_TRUE(first);
    const foundation::Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    EXPECT_FALSE(JPEGCodec::decode(cut));
    const auto again = JPEGCodec::decode(bytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(cv::norm(first->bitmap(), again->bitmap(), cv::NORM_INF), 0);
    EXPECT_EQ(JPEGCodec::encode(*again, 0.8), bytes);  // decode of an encode, re-encoded, as in the first place
    // The big picture also uses quality 0.9 against 0.8, so a leftover buffer size or quality
    // setting would change the small one's bytes.
    const auto big = encoded(1280, 720), small = encoded(64, 48, UIImageOrientation::up, 0.8);
    EXPECT_EQ(small, bytes);  // a bigger encode in between leaves no trace in a smaller one
    EXPECT_EQ(JPEGCodec::decode(big)->pixelWidth(), 1280);
}

TEST(JPEGCodec, HugeDeclaredSizesAreNotDecoded) {
    auto bytes = encoded(16, 16);
    // Patch the frame header (SOF0: FF C0 len(2) precision(1) height(2) width(2)) to 30000 x 30000.
    bool patched = false;
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // 0x7530 is 30000, written high byte first for height and then width. At four bytes a
            // pixel that would need 3.6 billion bytes, so the size must be refused before memory
            // is set aside for it.
            bytes[i + 5] = 0x75, bytes[i + 6] = 0x30, bytes[i + 7] = 0x75, bytes[i + 8] = 0x30;
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(JPEGCodec::decode(bytes));
}

TEST(JPEGCodec, HostileExifBlocksAreIgnoredSafely) {
    // The undamaged tag is left, EXIF 8, so an orientation that slips through the damage cannot be
    // mistaken for the default up.
    const auto clean = encoded(16, 16, UIImageOrientation::left);
    // Each variant damages the TIFF block of the Exif segment the encoder wrote after SOI.
    struct Damage {
        const char* name;
        // The offsets depend on the encoder's layout: segment length at 4, "Exif" and two zeros at
        // 6, byte order at 12, directory offset at 16, entry count at 20, then the orientation
        // entry with its type at 24 and value at 30. If the encoder writes its segment
        // differently, these must move with it.
        std::size_t offset;  // from the start of the file
        std::vector<std::uint8_t> bytes;
    } damages[] = {
        {"byte order", 12, {'X', 'X'}},
        {"IFD offset past the end", 16, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"entry count past the end", 20, {0xFF, 0xFF, 0x00, 0x00}},
        {"orientation out of range", 30, {0x09, 0x00}},
        {"orientation of the wrong type", 24, {0x05, 0x00}},
        {"segment length past the end", 4, {0xFF, 0xF0}},
    };
    for (const auto& d : damages) {
        auto bytes = clean;
        // Overwrites in place, so the file keeps its size and later offsets do not shift.
        std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(d.offset));
        EXPECT_EQ(JPEGCodec::readExifOrientation(bytes.data(), bytes.size()), std::nullopt) << d.name;
        auto source = CGImageSource::createWithData(bytes);
        (void)source->copyPropertiesAtIndex(0);  // no crash; metadata may or may not be read
        // Decoding may refuse the file or give an image; if it gives one, the damaged tag must
        // count as absent.
        if (auto image = JPEGCodec::decode(bytes)) {
            EXPECT_EQ(image->imageOrientation(), UIImageOrientation::up) << d.name;
        }
    }
}

TEST(CGImageSource, KnowsJpegAndNotText) {
    auto jpeg = CGImageSource::createWithData(encoded(40, 30, UIImageOrientation::right));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->type(), std::optional<std::string>("public.jpeg"));
    EXPECT_EQ(jpeg->count(), 1u);
    auto properties = jpeg->copyPropertiesAtIndex(0);
    ASSERT_TRUE(properties);
    // Width and height are those of the stored bitmap, 40 by 30, although the tag displays it as
    // 30 by 40; a caller must apply Orientation itself.
    EXPECT_EQ((*properties)["PixelWidth"], foundation::Value(40));
    EXPECT_EQ((*properties)["PixelHeight"], foundation::Value(30));
    EXPECT_EQ((*properties)["Orientation"], foundation::Value(6));
    EXPECT_TRUE(jpeg->createImageAtIndex(0));
    EXPECT_FALSE(jpeg->createImageAtIndex(1));

    auto text = CGImageSource::createWithData({'h', 'e', 'l', 'l', 'o'});
    // Unknown bytes still give a source, with no type and a count of 0; only empty data gives
    // none, so a non-null source does not prove there is an image.
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->type());
    EXPECT_EQ(text->count(), 0u);
    EXPECT_FALSE(text->copyPropertiesAtIndex(0));
    EXPECT_FALSE(CGImageSource::createWithData({}));
}
