#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include "graphics/Canvas.h"
#include "imageio/JPEGCodec.h"
#include "imageio/JPEGRegionDecoder.h"

using namespace imageio;
using graphics::UIImage;
using graphics::UIImageOrientation;

namespace {

// Colour that changes from pixel to pixel, so the chroma of neighbouring columns and
// rows differs and any column upsampled from the wrong neighbours shows.
cv::Mat grainy(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    cv::randu(m, 0, 255);
    cv::GaussianBlur(m, m, {3, 3}, 0.8);
    return m;
}

// A JPEG of a grainy picture with the given chroma subsampling and EXIF orientation.
foundation::Bytes jpegOf(const cv::Mat& bgr, int sampling, UIImageOrientation tag, bool progressive = false) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, bgr.data, bgr.cols, static_cast<int>(bgr.step[0]), bgr.rows, TJPF_BGR, &out, &size,
                               sampling, 90, progressive ? TJFLAG_PROGRESSIVE : 0);
    const foundation::Bytes plain(out, out + (rc == 0 ? size : 0));
    tjFree(out);
    tjDestroy(tj);
    if (tag == UIImageOrientation::up || plain.size() < 2) return plain;
    // The tag goes in as our encoder records it, grafted onto these bytes: its Exif
    // segment comes right after the start of image.
    const auto tagged = *JPEGCodec::encode(*UIImage::make(cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(0)), 1, tag), 0.9);
    const std::size_t segment = 2u + (std::size_t{tagged[4]} << 8 | tagged[5]);
    foundation::Bytes tagged_bytes(plain.begin(), plain.begin() + 2);
    tagged_bytes.insert(tagged_bytes.end(), tagged.begin() + 2, tagged.begin() + 2 + static_cast<std::ptrdiff_t>(segment));
    tagged_bytes.insert(tagged_bytes.end(), plain.begin() + 2, plain.end());
    return tagged_bytes;
}

// The pixels as displayed, the tag applied.
cv::Mat displayed(const UIImage& image) {
    auto canvas = graphics::Canvas::make(image.size(), graphics::Canvas::Opacity::opaque, 1);
    canvas->draw(image, graphics::CGPoint{0, 0});
    return canvas->takeImage()->bitmap().clone();
}

constexpr int kSamplings[] = {TJSAMP_420, TJSAMP_422, TJSAMP_444};

std::string samplingName(int sampling) {
    return sampling == TJSAMP_420 ? "4:2:0" : sampling == TJSAMP_422 ? "4:2:2" : "4:4:4";
}

// Rectangles of a 157 x 203 displayed picture (neither side a whole number of iMCUs):
// inside at odd offsets, on each edge and corner, on and beside iMCU boundaries, one
// pixel, one column, the whole picture.
const cv::Rect kRects[] = {
    {37, 21, 101, 59}, {0, 0, 40, 30}, {117, 173, 40, 30}, {0, 90, 157, 20}, {60, 0, 16, 203},
    {16, 32, 16, 16},  {15, 31, 18, 18}, {156, 202, 1, 1}, {77, 0, 1, 203}, {0, 0, 157, 203},
};

}  // namespace

TEST(JPEGRegionDecoder, TheRegionIsExactlyThatPartOfAFullDecodeForEveryTagAndSampling) {
    const cv::Mat picture = grainy(203, 157);  // stored landscape; half the tags show it upright
    for (const int sampling : kSamplings) {
        for (int exif = 1; exif <= 8; ++exif) {
            const auto tag = graphics::fromExifOrientation(exif);
            const cv::Mat stored = graphics::isQuarterTurned(tag) ? picture : picture.t();
            const auto bytes = jpegOf(stored, sampling, tag);
            const auto whole = JPEGCodec::decode(bytes);
            ASSERT_TRUE(whole);
            const cv::Mat full = displayed(*whole);
            ASSERT_EQ(full.size(), cv::Size(157, 203));
            const auto header = JPEGRegionDecoder::readHeader(bytes.data(), bytes.size());
            ASSERT_TRUE(header);
            EXPECT_EQ(header->displayed, cv::Size(157, 203));
            EXPECT_EQ(header->orientation, tag);
            for (const cv::Rect& rect : kRects) {
                SCOPED_TRACE(samplingName(sampling) + ", EXIF " + std::to_string(exif) + ", " +
                             std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) +
                             "x" + std::to_string(rect.height));
                const auto part = JPEGRegionDecoder::decode(bytes.data(), bytes.size(), rect);
                ASSERT_TRUE(part);
                EXPECT_EQ(part->imageOrientation(), tag);
                EXPECT_TRUE(part->isOpaque());
                const cv::Mat got = displayed(*part);
                ASSERT_EQ(got.size(), rect.size());
                EXPECT_EQ(cv::norm(got, full(rect), cv::NORM_INF), 0);
            }
        }
    }
}

TEST(JPEGRegionDecoder, GreyPicturesGiveGreyRegions) {
    cv::Mat grey;
    cv::cvtColor(grainy(90, 70), grey, cv::COLOR_BGR2GRAY);
    const auto bytes = *JPEGCodec::encode(*UIImage::make(grey, 1, UIImageOrientation::left), 0.9);
    const auto whole = JPEGCodec::decode(bytes);
    const auto part = JPEGRegionDecoder::decode(bytes.data(), bytes.size(), {9, 17, 40, 33});
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->isGrey());
    EXPECT_EQ(cv::norm(displayed(*part), displayed(*whole)(cv::Rect(9, 17, 40, 33)), cv::NORM_INF), 0);
}

TEST(JPEGRegionDecoder, RefusesWhatAFullDecodeRefusesAndWhatItCannotCut) {
    const auto bytes = jpegOf(grainy(64, 48), TJSAMP_420, UIImageOrientation::up);
    const cv::Rect top(0, 0, 64, 8);
    ASSERT_TRUE(JPEGRegionDecoder::decode(bytes.data(), bytes.size(), top));
    // Damage below the rectangle fails as it fails a full decode.
    for (std::size_t keep : {std::size_t{0}, std::size_t{20}, bytes.size() / 2, bytes.size() - 3}) {
        EXPECT_FALSE(JPEGCodec::decode(bytes.data(), keep)) << keep;
        EXPECT_FALSE(JPEGRegionDecoder::decode(bytes.data(), keep, top)) << keep;
    }
    const foundation::Bytes text{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
    EXPECT_FALSE(JPEGRegionDecoder::decode(text.data(), text.size(), top));
    EXPECT_FALSE(JPEGRegionDecoder::decode(nullptr, 10, top));
    // Outside the picture, or empty.
    for (const cv::Rect& rect : {cv::Rect(-1, 0, 10, 10), cv::Rect(60, 40, 5, 5), cv::Rect(0, 0, 0, 5)})
        EXPECT_FALSE(JPEGRegionDecoder::decode(bytes.data(), bytes.size(), rect));
    // Progressive files need every scan for any row: decoded whole instead.
    const auto progressive = jpegOf(grainy(64, 48), TJSAMP_420, UIImageOrientation::up, true);
    ASSERT_TRUE(JPEGCodec::decode(progressive));
    EXPECT_FALSE(JPEGRegionDecoder::decode(progressive.data(), progressive.size(), top));
}

TEST(JPEGRegionDecoder, HugeDeclaredSizesAreNotDecoded) {
    auto bytes = *JPEGCodec::encode(*UIImage::make(cv::Mat(16, 16, CV_8UC4, cv::Scalar::all(90))), 0.9);
    // The frame header (SOF0: FF C0 len(2) precision(1) height(2) width(2)) says 30000 x 30000.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = 0x75, bytes[i + 6] = 0x30, bytes[i + 7] = 0x75, bytes[i + 8] = 0x30;
            break;
        }
    }
    EXPECT_FALSE(JPEGRegionDecoder::decode(bytes.data(), bytes.size(), {0, 0, 16, 16}));
}
