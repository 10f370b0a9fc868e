// The document still is cropped from only the part of it the crop reads. These tests
// hold that to the whole-picture crop (decode the whole still, draw it on the crop's
// canvas, encode at 0.9): for every orientation tag and for crops inside the picture,
// at its edges, at whole and fractional pixels, and leaving it, the JPEG is the same to
// the byte, so its pixels and, once saved, its metadata are too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Core/GlobalMethods.h"
#include "Document/DocumentCropGeometry.h"
#include "Document/LMDocCamera.h"
#include "avfoundation/CMSampleBuffer.h"
#include "graphics/Canvas.h"
#include "imageio/CGImageSource.h"
#include "imageio/JPEGCodec.h"
#include "support/CameraViewTest.h"

using namespace kavori;
using graphics::CGRect;
using graphics::CGSize;
using graphics::UIImageOrientation;

namespace {

// A still as the camera stores it: grainy colour (so that every resampled or upsampled
// pixel shows a wrong neighbour), `displayed` in size once its tag is applied.
foundation::Bytes stillOf(CGSize displayed, UIImageOrientation tag) {
    const bool turned = graphics::isQuarterTurned(tag);
    const int w = static_cast<int>(turned ? displayed.height : displayed.width);
    const int h = static_cast<int>(turned ? displayed.width : displayed.height);
    cv::Mat bgr(h, w, CV_8UC3);
    cv::randu(bgr, 0, 255);
    cv::GaussianBlur(bgr, bgr, {5, 5}, 1.2);
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return *imageio::JPEGCodec::encode(*graphics::UIImage::make(bgra, 1, tag), 0.92);
}

// The crop from the whole picture: decode it all, draw it on the crop's canvas clipped
// to the visible band, encode at 0.9.
std::optional<foundation::Bytes> wholePictureCrop(const foundation::Bytes& jpeg, CGSize bounds, CGRect rect) {
    const auto image = imageio::JPEGCodec::decode(jpeg);
    if (!image) return std::nullopt;
    const auto crop = DocumentCropGeometry::crop(image->size(), bounds, rect);
    if (!crop) return std::nullopt;
    auto canvas = graphics::Canvas::make(crop->size, graphics::Canvas::Opacity::transparent, image->scale());
    canvas->clip(crop->visibleBand);
    canvas->draw(*image, crop->imageOrigin);
    return imageio::JPEGCodec::encode(*canvas->takeImage(), 0.9);
}

// How many pixels two JPEGs differ in, for the failure message.
std::string difference(const foundation::Bytes& a, const foundation::Bytes& b) {
    const auto x = imageio::JPEGCodec::decode(a), y = imageio::JPEGCodec::decode(b);
    if (!x || !y || x->bitmap().size() != y->bitmap().size()) return "sizes differ";
    cv::Mat diff;
    cv::absdiff(x->bitmap(), y->bitmap(), diff);
    cv::cvtColor(diff, diff, cv::COLOR_BGRA2GRAY);
    return std::to_string(cv::countNonZero(diff)) + " pixels differ";
}

struct CropCase {
    const char* name;
    CGSize picture;  // as displayed
    CGSize bounds;
    CGRect crop;
};

// 540 x 960 upright stills (1.5 pixels a point in 360-point views, 1.44 in 375-point
// ones), a wide one and a square one.
const CropCase kCases[] = {
    {"inside at whole pixels", {540, 960}, {360, 640}, {{20, 100}, {320, 200}}},
    {"inside at fractional pixels", {540, 960}, {375, 812}, {{20, 250}, {335, 209.375}}},
    {"the top-left corner at whole pixels", {540, 960}, {360, 640}, {{0, 0}, {150, 150}}},
    {"the bottom-right corner at whole pixels", {540, 960}, {360, 640}, {{210, 490}, {150, 150}}},
    {"the right edge at fractional pixels", {540, 960}, {375, 812}, {{200.3, 300.7}, {174.7, 100}}},
    {"one pixel at the bottom-left corner", {540, 960}, {360, 640}, {{0, 639.4}, {0.6, 0.6}}},
    {"the whole view, the picture's own shape", {540, 960}, {360, 640}, {{0, 0}, {360, 640}}},
    {"padded, as wide as the view, inside", {540, 960}, {375, 812}, {{0, 250}, {375, 293.125}}},
    {"leaving the picture into the band above", {540, 960}, {360, 720}, {{0, 0}, {150, 150}}},
    {"leaving the picture into the band below", {540, 960}, {375, 812}, {{10, 700}, {300, 112}}},
    {"the whole view with both bands", {540, 960}, {375, 812}, {{0, 0}, {375, 812}}},
    {"leaving the view", {540, 960}, {360, 640}, {{-10.5, -20}, {100, 100}}},
    {"a wide picture's middle in a portrait view", {960, 540}, {375, 812}, {{30, 200}, {300, 188}}},
    {"a wide picture's band at the side", {960, 540}, {720, 360}, {{0, 20}, {100, 100}}},
    {"a square picture", {600, 600}, {375, 812}, {{10.25, 10.75}, {300, 188}}},
};

}  // namespace

TEST(DocStillCropTest, EveryTagAndCropGivesTheWholePicturesCropToTheByte) {
    for (int exif = 1; exif <= 8; ++exif) {
        const auto tag = graphics::fromExifOrientation(exif);
        for (const CropCase& c : kCases) {
            SCOPED_TRACE("EXIF orientation " + std::to_string(exif) + ", " + c.name);
            const auto still = stillOf(c.picture, tag);
            const auto expected = wholePictureCrop(still, c.bounds, c.crop);
            ASSERT_TRUE(expected);
            const auto got = LMDocCamera::cropStill(still, c.bounds, c.crop);
            ASSERT_TRUE(got.hasValue());
            EXPECT_TRUE(got.value() == *expected) << difference(got.value(), *expected);
        }
    }
}

TEST(DocStillCropTest, ProgressiveAndDamagedStillsAreCroppedOrRefusedAsBefore) {
    // A progressive still is decoded whole, with the same crop.
    const auto upright = stillOf({540, 960}, UIImageOrientation::up);
    const auto image = imageio::JPEGCodec::decode(upright);
    cv::Mat bgr;
    cv::cvtColor(image->bitmap(), bgr, cv::COLOR_BGRA2BGR);
    std::vector<uchar> encoded;
    ASSERT_TRUE(cv::imencode(".jpg", bgr, encoded, {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const foundation::Bytes progressive(encoded.begin(), encoded.end());
    const CGRect hole{{20, 100}, {320, 200}};
    const auto got = LMDocCamera::cropStill(progressive, {360, 640}, hole);
    ASSERT_TRUE(got.hasValue());
    EXPECT_TRUE(got.value() == *wholePictureCrop(progressive, {360, 640}, hole));

    // Damage below the crop is refused as the whole decode refuses it.
    const foundation::Bytes cut(upright.begin(), upright.end() - static_cast<std::ptrdiff_t>(upright.size() / 5));
    ASSERT_FALSE(imageio::JPEGCodec::decode(cut));
    const auto refused = LMDocCamera::cropStill(cut, {360, 640}, {{20, 0}, {320, 50}});
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().code, 2);
    EXPECT_EQ(refused.error().localizedDescription(), "Error while capturing image");
}

class DocStillSaveTest : public kavori::testing::CameraViewTest {};

// The saved file of a still through the camera view, beside the whole-picture crop saved
// with the same capture metadata: the same bytes.
TEST_F(DocStillSaveTest, TheSavedFileIsTheWholePicturesCropWithTheSameMetadata) {
    class Camera : public LMDocCamera {
    public:
        using LMDocCamera::LMDocCamera;
        using LMDocCamera::processCapturedImage;
    };
    const auto camera = std::make_shared<Camera>(CGRect{0, 0, 375, 812});
    camera->completionHandler = recorder();
    const foundation::Dictionary attachments{
        {"Orientation", 6},
        {"{Exif}", foundation::Dictionary{{"PixelXDimension", 960}, {"DateTimeOriginal", "2024:05:06 07:08:09"}}},
        {"{TIFF}", foundation::Dictionary{{"Orientation", 6}, {"Make", "Kavori"}}},
    };
    const auto still = stillOf({540, 960}, UIImageOrientation::right);
    const CGRect hole{{20, 250}, {335, 209.375}};
    camera->processCapturedImage(avfoundation::CMSampleBuffer::makeStill(still, attachments, {}), {375, 812}, hole);
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_TRUE(outcomes_[0].result);
    const std::string saved = *foundation::find(*outcomes_[0].result, "imageUri")->string();
    const std::string expected = GlobalMethods::shared().saveImage(*wholePictureCrop(still, {375, 812}, hole), attachments);
    ASSERT_FALSE(expected.empty());
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return foundation::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const foundation::Bytes savedBytes = read(saved), expectedBytes = read(expected);
    EXPECT_TRUE(savedBytes == expectedBytes) << difference(savedBytes, expectedBytes);
    const auto properties = imageio::CGImageSource::createWithData(savedBytes)->copyPropertiesAtIndex(0);
    ASSERT_TRUE(properties);
    EXPECT_EQ(foundation::find(*properties, "Orientation"), nullptr) << "saved upright, untagged";
    EXPECT_EQ(*properties, *imageio::CGImageSource::createWithData(expectedBytes)->copyPropertiesAtIndex(0));
}
