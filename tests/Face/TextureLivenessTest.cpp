/*
 * Turns a camera frame, view bounds and a face rectangle into crops and checks their geometry,
 * colours and bytes. On the main path, cropFace, the frame is made upright, cropGeometry maps the
 * face from view points to frame pixels, and the face crop and the mirrored, black-padded liveness
 * crop are cut and encoded as JPEG. Synthetic frames carry their position in their colours, so a
 * pixel tells which way an image was turned or mirrored. Interface and device orientation are
 * shared by the process, so the fixture resets them around each of its tests. The last test
 * compares the shortcuts with a reference drawn step by step.
 */
#include <chrono>
#include <future>
#include <set>

#include <gtest/gtest.h>

#include "Face/TextureLiveness.h"
#include "imageio/JPEGCodec.h"

using foundation::Dictionary;
using graphics::CGPoint;
using graphics::CGRect;
using graphics::CGSize;
using graphics::UIImage;
using graphics::UIImageOrientation;
using graphics::UIImageRef;
using kavori::TextureLiveness;
using uikit::UIDeviceOrientation;
using uikit::UIInterfaceOrientation;

namespace {

// With a 720 x 1280 frame these bounds give a scale of 720 / 375 = 1.92. The centre face leaves
// 100 points free on either side; the left one starts 10 points from the edge, less than the 35
// point margin of its face crop.
constexpr CGRect kBounds{0, 0, 375, 667};
constexpr CGRect kFaceCentre{100, 200, 175, 175};
constexpr CGRect kFaceLeft{10, 200, 175, 175};

// A portrait frame: reddish left half, bluish right half (in the bitmap), green rising with y.
UIImageRef frame(int w = 720, int h = 1280, UIImageOrientation tag = UIImageOrientation::up) {
    cv::Mat m(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The channels are in blue, green, red, alpha order, so (30, g, 200) is the reddish
            // half. Green is y * 255 / h, which makes row 640 of 1280 read 127.
            const bool left = x < w / 2;
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(left ? 30 : 200, static_cast<uchar>(y * 255 / h), left ? 200 : 30, 255);
        }
    return UIImage::make(m, 1, tag);
}

UIImageRef decoded(const Dictionary& images, const char* key) {
    const foundation::Bytes* bytes = images.at(key).bytes();
    return bytes ? imageio::JPEGCodec::decode(*bytes) : nullptr;
}

// The frame stores 200 and 30 in these channels; the limits of 150 and 80 leave room for JPEG loss
// and resampling.
bool reddish(const cv::Vec4b& p) { return p[2] > 150 && p[0] < 80; }
bool bluish(const cv::Vec4b& p) { return p[0] > 150 && p[2] < 80; }
// Both halves of the frame have a channel at 200, so a pixel below 20 in the three colours points
// to padding.
bool black(const cv::Vec4b& p) { return p[0] < 20 && p[1] < 20 && p[2] < 20; }
cv::Vec4b at(const UIImage& image, int x, int y) { return image.bitmap().at<cv::Vec4b>(y, x); }

void expectRect(const CGRect& actual, const CGRect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

class TextureLivenessTest : public ::testing::Test {
protected:
    // Application and device outlive a test, so portrait is set before and after. A test that
    // turns them cannot affect the next one, even when an assertion ends it early.
    void SetUp() override { hold(UIInterfaceOrientation::portrait, UIDeviceOrientation::portrait); }
    void TearDown() override { hold(UIInterfaceOrientation::portrait, UIDeviceOrientation::portrait); }
    static void hold(UIInterfaceOrientation interface, UIDeviceOrientation device) {
        uikit::UIApplication::shared().setStatusBarOrientation(interface);
        uikit::UIDevice::current().setOrientation(device);
    }
    TextureLiveness& liveness = TextureLiveness::shared();
};

}  // namespace

TEST_F(TextureLivenessTest, AFaceInTheMiddleGetsCropsAroundItInsideTheFrame) {
    const auto g = TextureLiveness::cropGeometry({720, 1280}, kBounds, kFaceCentre, false, {100, 200});
    EXPECT_DOUBLE_EQ(g.visibleWidth, 720);
    // The visible height is 1280.64, slightly more than the frame has, so the centring offset
    // (1280 - 1280.64) / 2 comes out negative.
    EXPECT_NEAR(g.visibleHeight, 720.0 * 667 / 375, 1e-9);
    EXPECT_NEAR(g.yOffset, -0.32, 1e-9);
    EXPECT_NEAR(g.scaleX, 1.92, 1e-12);
    EXPECT_NEAR(g.scaleY, 1.92, 1e-12);
    // The scaled face leaves the offset out, 200 * 1.92 = 384; the crops add it.
    expectRect(g.face, {192, 384, 336, 336});
    // A fifth of the face, 336 / 5. The face crop grows by one margin on each side, 336 + 2 * 67.2
    // = 470.4, with its top at 384 - 0.32 - 67.2 = 316.48. The liveness crop grows by two, 336 + 4
    // * 67.2 = 604.8.
    EXPECT_NEAR(g.margin, 67.2, 1e-9);
    expectRect(g.faceCrop, {124.8, 316.48, 470.4, 470.4});
    expectRect(g.livenessCrop, {57.6, 249.28, 604.8, 604.8});
    // The liveness crop ends at 662.4 of 720 across and at 854.08 of 1280 down, so nothing reaches
    // outside the frame.
    EXPECT_EQ(g.padding, 0);

    auto images = liveness.cropFace(frame(), true, false, kBounds, kFaceCentre);
    ASSERT_TRUE(images);
    std::set<std::string> keys;
    for (const auto& [key, value] : *images) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"faceCrop", "fullImageData", "imageData", "imageData1", "imageData2",
                                           "imageData3"}));
    auto faceCrop = images->at("faceCrop").objectAs<UIImage>();
    ASSERT_TRUE(faceCrop);
    EXPECT_EQ(faceCrop->size(), (CGSize{470, 470}));
    EXPECT_EQ(decoded(*images, "imageData")->size(), (CGSize{470, 470}));
    EXPECT_EQ(decoded(*images, "fullImageData")->size(), (CGSize{720, 1280}));
    // The whole liveness crop is scaled to a width of 190, the frame to a tenth, and the crop's
    // middle half to 190 again.
    EXPECT_EQ(decoded(*images, "imageData1")->size(), (CGSize{190, 190}));
    EXPECT_EQ(decoded(*images, "imageData2")->size(), (CGSize{72, 128}));
    EXPECT_EQ(decoded(*images, "imageData3")->size(), (CGSize{190, 190}));
}

TEST_F(TextureLivenessTest, AFaceNearTheEdgeIsClampedAndPaddedWithBlack) {
    // The face starts at 10 * 1.92 = 19.2. One margin further left is -48, so the face crop is cut
    // off at 0 and ends at 19.2 + 336 + 67.2 = 422.4. The liveness crop keeps its negative start,
    // 19.2 - 134.4 = -115.2, and padding holds the overhang.
    const auto g = TextureLiveness::cropGeometry({720, 1280}, kBounds, kFaceLeft, false, {10, 200});
    expectRect(g.faceCrop, {0, 316.48, 422.4, 470.4});
    EXPECT_NEAR(g.livenessCrop.origin.x, -115.2, 1e-9);
    EXPECT_NEAR(g.padding, 115.2, 1e-9);

    auto images = liveness.cropFace(frame(), true, false, kBounds, kFaceLeft);
    ASSERT_TRUE(images);
    EXPECT_EQ(images->at("faceCrop").objectAs<UIImage>()->size(), (CGSize{422, 470}));
    // Crop A is mirrored, so the padding left of the frame ends up on its right:
    // its last 115.2 of 604.8 points, the last 36 of imageData1's 190 pixels.
    auto crop1 = decoded(*images, "imageData1");
    ASSERT_TRUE(crop1);
    EXPECT_EQ(crop1->size(), (CGSize{190, 190}));
    // The black begins near x = 190 - 36 = 154. The sampled columns keep clear of that edge, which
    // scaling and JPEG blur.
    for (int x : {160, 175, 189}) EXPECT_TRUE(black(at(*crop1, x, 95))) << x;
    for (int x : {5, 80, 140}) EXPECT_FALSE(black(at(*crop1, x, 95))) << x;
}

TEST_F(TextureLivenessTest, PaddedCropMatchesPadMirrorCropDoneStepByStep) {
    // The one-drawing crop A must equal padding by p, mirroring and cropping in turn.
    const auto source = frame();
    const auto g = TextureLiveness::cropGeometry({720, 1280}, kBounds, kFaceLeft, false, {10, 200});
    const double p = std::ceil(g.padding);  // whole points keep the step-by-step result exact
    // Rounded up, p is 116, so the padded image is 952 x 1512 and the source's first pixel sits at
    // (116, 116).
    auto padded = liveness.padImage(*source, {p, p, p, p});
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->size(), (CGSize{720 + 2 * p, 1280 + 2 * p}));
    EXPECT_TRUE(black(at(*padded, 3, 3)));
    EXPECT_EQ(at(*padded, static_cast<int>(p), static_cast<int>(p)), at(*source, 0, 0));
    cv::Mat mirroredPixels;
    cv::flip(padded->bitmap(), mirroredPixels, 1);
    auto mirrored = UIImage::make(mirroredPixels);
    const CGRect l{-116, 249, 604, 604};  // a whole-point crops rectangle reaching past the left edge
    const double wp = 720 + 2 * p;
    // Mirroring counts the rectangle's left edge from the other side: 952 - 116 + 116 - 604 = 348.
    // The top just moves down by the padding, 249 + 116 = 365.
    auto stepByStep = liveness.cropImage(*mirrored, {wp - p - l.origin.x - l.size.width, l.origin.y + p, 604, 604});
    ASSERT_TRUE(stepByStep);

    auto oneDrawing = liveness.mirroredCropOnBlack(*source, l);
    ASSERT_TRUE(oneDrawing);
    // The infinity norm is the largest difference in any channel, so 0 means identical pixels.
    EXPECT_EQ(cv::norm(oneDrawing->bitmap(), stepByStep->bitmap(), cv::NORM_INF), 0);
}

TEST_F(TextureLivenessTest, MirroringFollowsTheCamera) {
    // Back camera: the face crop is as stored, imageData1 mirrored.
    auto back = liveness.cropFace(frame(), true, false, kBounds, kFaceCentre);
    ASSERT_TRUE(back);
    auto backFace = back->at("faceCrop").objectAs<UIImage>();
    // Column 20 of the crop is frame column 124.8 + 20, left of the colour change at 360; column
    // 450 lies right of it.
    EXPECT_TRUE(reddish(at(*backFace, 20, 235)));
    EXPECT_TRUE(bluish(at(*backFace, 450, 235)));
    EXPECT_TRUE(bluish(at(*decoded(*back, "imageData1"), 20, 95)));
    EXPECT_TRUE(reddish(at(*decoded(*back, "imageData1"), 170, 95)));
    EXPECT_EQ(decoded(*back, "fullImageData")->imageOrientation(), UIImageOrientation::up);

    // Front camera: the face crop is mirrored like the preview, imageData1 mirrored back,
    // imageData2 read from the bitmap, so not mirrored; the full frame keeps the bitmap and
    // records the mirrored tag.
    auto front = liveness.cropFace(frame(), true, true, kBounds, kFaceCentre);
    ASSERT_TRUE(front);
    auto frontFace = front->at("faceCrop").objectAs<UIImage>();
    EXPECT_TRUE(bluish(at(*frontFace, 20, 235)));
    EXPECT_TRUE(reddish(at(*frontFace, 450, 235)));
    EXPECT_TRUE(reddish(at(*decoded(*front, "imageData1"), 20, 95)));
    EXPECT_TRUE(reddish(at(*decoded(*front, "imageData2"), 5, 64)));
    auto full = decoded(*front, "fullImageData");
    EXPECT_EQ(full->imageOrientation(), UIImageOrientation::upMirrored);
    EXPECT_TRUE(reddish(at(*full, 5, 640)));
}

TEST_F(TextureLivenessTest, WithoutLivenessCropsOnlyTheThreeKeys) {
    auto images = liveness.cropFace(frame(), false, false, kBounds, kFaceCentre);
    ASSERT_TRUE(images);
    std::set<std::string> keys;
    for (const auto& [key, value] : *images) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"faceCrop", "fullImageData", "imageData"}));
}

TEST_F(TextureLivenessTest, TaggedFramesAreRedrawnUprightFirst) {
    // A camera frame stored landscape and tagged right is the 720 x 1280 portrait frame.
    cv::Mat portrait = frame()->bitmap(), stored;
    // The counterclockwise turn stores the frame as 1280 x 720, and the right tag asks for the
    // clockwise turn that undoes it. Red on the left of the face crop shows that the turn went the
    // right way round.
    cv::rotate(portrait, stored, cv::ROTATE_90_COUNTERCLOCKWISE);
    auto tagged = UIImage::make(stored, 1, UIImageOrientation::right);
    auto images = liveness.cropFace(tagged, true, false, kBounds, kFaceCentre);
    ASSERT_TRUE(images);
    auto face = images->at("faceCrop").objectAs<UIImage>();
    EXPECT_EQ(face->size(), (CGSize{470, 470}));
    EXPECT_TRUE(reddish(at(*face, 20, 235)));
    EXPECT_EQ(decoded(*images, "fullImageData")->size(), (CGSize{720, 1280}));
    EXPECT_EQ(decoded(*images, "imageData2")->size(), (CGSize{72, 128}));
}

TEST_F(TextureLivenessTest, LandscapeAndSquareFrames) {
    auto landscape = liveness.cropFace(frame(1280, 720), true, false, kBounds, kFaceCentre);
    ASSERT_TRUE(landscape);
    EXPECT_EQ(decoded(*landscape, "imageData2")->size(), (CGSize{128, 72}));

    // A square frame counts as wholly visible, although the bounds are not square, and gets no
    // offset.
    const auto square = TextureLiveness::cropGeometry({720, 720}, kBounds, kFaceCentre, false, {100, 200});
    EXPECT_EQ(square.xOffset, 0);
    EXPECT_EQ(square.yOffset, 0);
    EXPECT_DOUBLE_EQ(square.visibleHeight, 720);
    // A wide frame fills the view by its height: 375 / 667 * 720 leaves about 404.8 visible
    // columns, with about 437.6 cut off on each side.
    const auto wide = TextureLiveness::cropGeometry({1280, 720}, kBounds, kFaceCentre, false, {100, 200});
    EXPECT_NEAR(wide.visibleWidth, 375.0 / 667 * 720, 1e-9);
    EXPECT_NEAR(wide.xOffset, (1280 - 375.0 / 667 * 720) / 2, 1e-9);
    EXPECT_EQ(wide.yOffset, 0);
}

TEST_F(TextureLivenessTest, QuarterTurnSwapsTheAxes) {
    // Interface portrait, device landscape left: origin (fy, mx), scales over B.h and B.w,
    // the face's width and height exchanged.
    hold(UIInterfaceOrientation::portrait, UIDeviceOrientation::landscapeLeft);
    const CGRect face{100, 200, 175, 100};
    EXPECT_TRUE(liveness.isQuarterTurn());
    // The origin's x is the face's distance from the top, 200, and its y is the space right of the
    // face, 375 - 100 - 175 = 100.
    const CGPoint origin = liveness.quarterTurnOrigin(face, kBounds);
    EXPECT_EQ(origin, (CGPoint{200, 100}));
    const auto g = TextureLiveness::cropGeometry({720, 1280}, kBounds, face, true, origin);
    // The frame's 720 columns now span the view's 667 points, so a scale of about 1.079 applies on
    // both axes.
    const double s = 720.0 / 667;
    EXPECT_NEAR(g.scaleX, s, 1e-12);
    EXPECT_NEAR(g.scaleY, s, 1e-12);
    EXPECT_NEAR(g.yOffset, (1280 - 720.0 * 375 / 667) / 2, 1e-9);
    expectRect(g.face, {200 * s, 100 * s, 100 * s, 175 * s});
    // cropFace takes no turn argument and goes by the orientation set above. The crop of about
    // 183.5 x 264.5 pixels is cut down to 183 x 264.
    auto images = liveness.cropFace(frame(), false, false, kBounds, face);
    ASSERT_TRUE(images);
    // m = 175 s / 5, so the crop is (100 + 70) s by (175 + 70) s.
    EXPECT_EQ(images->at("faceCrop").objectAs<UIImage>()->size(), (CGSize{std::trunc(170 * s), std::trunc(245 * s)}));
}

TEST_F(TextureLivenessTest, HalfTurnUsesTheFarMargins) {
    // Interface landscape right, device face up: the face sits at (mx, my) = (100, 292).
    hold(UIInterfaceOrientation::landscapeRight, UIDeviceOrientation::faceUp);
    // The face stands 667 - 200 - 175 = 292 points from the bottom, and a half turn measures from
    // there instead of from the top.
    EXPECT_TRUE(liveness.isHalfTurn());
    EXPECT_FALSE(liveness.isQuarterTurn());
    auto images = liveness.cropFace(frame(), false, false, kBounds, kFaceCentre);
    ASSERT_TRUE(images);
    // Green tells the row: about 98 is expected, whereas a crop measured from the near margins
    // would start at 316.48 and read about 63, far outside the tolerance of 2.
    auto face = images->at("faceCrop").objectAs<UIImage>();
    // Crop top = -0.32 + 292 * 1.92 - 67.2 = 493.12; green there is 493 * 255 / 1280.
    EXPECT_NEAR(at(*face, 235, 0)[1], 493.12 * 255 / 1280, 2);
}

TEST(TextureLivenessTables, QuarterAndHalfTurnTests) {
    using I = UIInterfaceOrientation;
    using D = UIDeviceOrientation;
    // Five interface and seven device orientations make 35 pairs. Each is checked against both
    // sets, so a pair listed in neither must be refused by both functions.
    const I interfaces[] = {I::portrait, I::portraitUpsideDown, I::landscapeLeft, I::landscapeRight, I::unknown};
    const D devices[] = {D::unknown, D::portrait, D::portraitUpsideDown, D::landscapeLeft,
                         D::landscapeRight, D::faceUp, D::faceDown};
    // Lying flat counts as a quarter turn under a portrait interface, yet for landscapeRight it is
    // a half turn and for landscapeLeft neither.
    const std::set<std::pair<I, D>> quarter{
        {I::landscapeLeft, D::portrait},          {I::landscapeLeft, D::portraitUpsideDown},
        {I::landscapeRight, D::portrait},         {I::landscapeRight, D::portraitUpsideDown},
        {I::portrait, D::landscapeLeft},          {I::portrait, D::landscapeRight},
        {I::portrait, D::faceUp},                 {I::portrait, D::faceDown},
        {I::portraitUpsideDown, D::landscapeLeft}, {I::portraitUpsideDown, D::landscapeRight},
        {I::portraitUpsideDown, D::faceUp},       {I::portraitUpsideDown, D::faceDown}};
    const std::set<std::pair<I, D>> half{{I::portraitUpsideDown, D::portrait}, {I::portrait, D::portraitUpsideDown},
                                         {I::landscapeRight, D::landscapeLeft}, {I::landscapeLeft, D::landscapeRight},
                                         {I::landscapeRight, D::faceUp},        {I::landscapeRight, D::faceDown}};
    for (I i : interfaces) {
        for (D d : devices) {
            EXPECT_EQ(TextureLiveness::isQuarterTurn(i, d), quarter.contains({i, d}))
                << static_cast<int>(i) << "/" << static_cast<int>(d);
            EXPECT_EQ(TextureLiveness::isHalfTurn(i, d), half.contains({i, d}))
                << static_cast<int>(i) << "/" << static_cast<int>(d);
            EXPECT_FALSE(TextureLiveness::isQuarterTurn(i, d) && TextureLiveness::isHalfTurn(i, d));
        }
    }
}

TEST(TextureLivenessTables, QuarterTurnOrigin) {
    using I = UIInterfaceOrientation;
    using D = UIDeviceOrientation;
    // Face (30, 50, 100, 120) in bounds (10, 20, 300, 400): fx 20, fy 30, mx 180, my 250.
    const CGRect face{30, 50, 100, 120}, bounds{10, 20, 300, 400};
    // a is (fy, mx) and b is (my, fx). The near offsets are taken from the bounds' origin, fx = 30
    // - 10 = 20, and the far margin is what remains, mx = 300 - 20 - 100 = 180. Pairs that are no
    // quarter turn give the zero point.
    const CGPoint a{30, 180}, b{250, 20}, none{0, 0};
    const struct {
        I interface;
        D device;
        CGPoint expected;
    } table[] = {
        {I::portrait, D::landscapeLeft, a},           {I::portrait, D::faceUp, a},
        {I::portrait, D::faceDown, a},                {I::portrait, D::landscapeRight, b},
        {I::portraitUpsideDown, D::landscapeLeft, b}, {I::portraitUpsideDown, D::faceUp, b},
        {I::portraitUpsideDown, D::faceDown, b},      {I::portraitUpsideDown, D::landscapeRight, a},
        {I::landscapeLeft, D::portrait, b},           {I::landscapeLeft, D::portraitUpsideDown, a},
        {I::landscapeRight, D::portrait, a},          {I::landscapeRight, D::portraitUpsideDown, b},
        {I::portrait, D::portrait, none},             {I::landscapeLeft, D::faceUp, none},
        {I::landscapeRight, D::landscapeLeft, none},  {I::unknown, D::landscapeLeft, none},
        {I::portrait, D::unknown, none},
    };
    for (const auto& row : table) {
        EXPECT_EQ(TextureLiveness::quarterTurnOrigin(face, bounds, row.interface, row.device), row.expected)
            << static_cast<int>(row.interface) << "/" << static_cast<int>(row.device);
    }
}

TEST_F(TextureLivenessTest, CropImageTruncatesTheSizeAndKeepsTheFractionalOrigin) {
    auto source = frame();
    // 470.4 and 470.9 both become 470, so the size is cut, not rounded.
    auto crop = liveness.cropImage(*source, {124.8, 316.48, 470.4, 470.9});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), (CGSize{470, 470}));
    EXPECT_EQ(crop->scale(), 1);
    // Half a pixel into a black-to-grey step: the first pixel is their mix, not either side.
    cv::Mat step(4, 20, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    step.colRange(10, 20).setTo(cv::Scalar(200, 200, 200, 255));
    // The first output pixel covers 9.5 to 10.5, half black and half 200, hence about 100; the
    // next lies wholly in the grey.
    auto stepCrop = liveness.cropImage(*UIImage::make(step), {9.5, 0, 4, 4});
    ASSERT_TRUE(stepCrop);
    EXPECT_NEAR(at(*stepCrop, 0, 1)[0], 100, 2);
    EXPECT_EQ(at(*stepCrop, 1, 1)[0], 200);
    // A size that truncates to zero, a negative one and values that are not finite give null.
    EXPECT_FALSE(liveness.cropImage(*source, {0, 0, 0.9, 10}));
    EXPECT_FALSE(liveness.cropImage(*source, {0, 0, 10, -3}));
    EXPECT_FALSE(liveness.cropImage(*source, {std::nan(""), 0, 10, 10}));
    EXPECT_FALSE(liveness.cropImage(*source, {0, 0, INFINITY, 10}));
}

TEST_F(TextureLivenessTest, FaceCropsThatCannotBeMadeGiveNothing) {
    // The face starts at 2000 * 1.92 = 3840, far beyond the 720 columns, so no part of the crop is
    // left inside.
    EXPECT_FALSE(liveness.cropFace(frame(), true, false, kBounds, {2000, 200, 175, 175}));  // right of the frame
    EXPECT_FALSE(liveness.cropFace(frame(), true, false, kBounds, {100, 200, std::nan(""), 175}));
    EXPECT_FALSE(liveness.cropFace(frame(), true, false, {0, 0, 0, 0}, kFaceCentre));
    EXPECT_FALSE(liveness.cropFace(nullptr, true, false, kBounds, kFaceCentre));
}

TEST_F(TextureLivenessTest, ResizedJpegRoundsHalvesAwayFromZero) {
    auto source = frame(380, 507);
    // 10.5 and 0.5 tell this rounding from rounding halves to even, which would give 10 and 0.
    const struct {
        double width, height;
        int expectedWidth, expectedHeight;
    } table[] = {{190, 253.5, 190, 254}, {189.5, 253.4999, 190, 253}, {10.5, 0.5, 11, 1}};
    for (const auto& row : table) {
        auto bytes = liveness.resizedJPEG(*source, 0.8, row.width, row.height);
        ASSERT_TRUE(bytes) << row.width << "x" << row.height;
        auto image = imageio::JPEGCodec::decode(*bytes);
        EXPECT_EQ(image->pixelWidth(), row.expectedWidth);
        EXPECT_EQ(image->pixelHeight(), row.expectedHeight);
    }
    // 3e9 does not fit a 32-bit int; the size is refused, not wrapped or cut.
    EXPECT_FALSE(liveness.resizedJPEG(*source, 0.8, 190, 3e9));
    EXPECT_FALSE(liveness.resizedJPEG(*source, 0.8, std::nan(""), 10));
    EXPECT_FALSE(liveness.resizedJPEG(*source, 0.8, 190, 0.4));  // rounds to 0
}

TEST_F(TextureLivenessTest, NormalizedImage) {
    auto up = frame(40, 30);
    // An upright image comes back as the same object, not a copy.
    EXPECT_EQ(liveness.normalizedImage(up), up);
    cv::Mat stored;
    // A half turn undoes itself, so redrawing by the down tag must restore the original pixels
    // exactly.
    cv::rotate(up->bitmap(), stored, cv::ROTATE_180);
    auto down = UIImage::make(stored, 1, UIImageOrientation::down);
    auto upright = liveness.normalizedImage(down);
    ASSERT_TRUE(upright);
    EXPECT_NE(upright, down);
    EXPECT_EQ(upright->imageOrientation(), UIImageOrientation::up);
    EXPECT_EQ(cv::norm(upright->bitmap(), up->bitmap(), cv::NORM_INF), 0);
    EXPECT_FALSE(liveness.normalizedImage(nullptr));
}

TEST(Rotated, QuarterTurnClockwiseOf720By1280) {
    cv::Mat m(1280, 720, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    m.at<cv::Vec4b>(0, 0) = cv::Vec4b(255, 0, 0, 255);    // top-left marker, blue
    m.at<cv::Vec4b>(0, 719) = cv::Vec4b(0, 255, 0, 255);  // top-right marker, green
    auto image = UIImage::make(m);
    // The turn sends (x, y) to (1279 - y, x), so the marker at (719, 0) lands at (1279, 719).
    auto turned = kavori::rotated(*image, 90, false);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelWidth(), 1280);
    EXPECT_EQ(turned->pixelHeight(), 720);
    // Clockwise: the top-left corner goes to the top-right, the top-right to the bottom-right.
    EXPECT_EQ(at(*turned, 1279, 0), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(at(*turned, 1279, 719), cv::Vec4b(0, 255, 0, 255));

    // With the flag set the result is as if the image were mirrored left to right before the turn,
    // so the two markers trade places.
    auto flipped = kavori::rotated(*image, 90, true);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(at(*flipped, 1279, 0), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(at(*flipped, 1279, 719), cv::Vec4b(255, 0, 0, 255));

    auto same = kavori::rotated(*image, 0, false);
    EXPECT_EQ(cv::norm(same->bitmap(), m, cv::NORM_INF), 0);
}

TEST_F(TextureLivenessTest, ConcurrentCallsGiveTheSameImages) {
    auto source = frame();
    const auto reference = liveness.cropFace(source, true, true, kBounds, kFaceLeft);
    ASSERT_TRUE(reference);
    // Declared after source and reference, which the threads capture by reference: the futures are
    // destroyed first, and a future from std::async waits for its thread.
    std::vector<std::future<bool>> results;
    for (int t = 0; t < 4; ++t) {
        results.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < 3; ++i) {
                auto images = TextureLiveness::shared().cropFace(source, true, true, kBounds, kFaceLeft);
                if (!images) return false;
                // These five keys hold encoded bytes and are compared as such; faceCrop holds an
                // image object and is left out.
                for (const char* key : {"imageData", "fullImageData", "imageData1", "imageData2", "imageData3"})
                    if (images->at(key) != reference->at(key)) return false;
            }
            return true;
        }));
    }
    for (auto& r : results) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a preparing thread hung";
        EXPECT_TRUE(r.get());
    }
}

namespace {

// The same pixels as `image`, with another tag, not known to be opaque: every drawing of
// it goes through cairo, as all crops and turns did before the pixel-copy and shifted-
// resample shortcuts. Its pixels are all opaque, so cairo draws the same colours.
UIImageRef throughCairo(const UIImage& image, UIImageOrientation tag) {
    auto copy = UIImage::make(image.bitmap(), image.scale(), tag);
    copy->markOpaque(false);
    return copy;
}

struct Prepared {
    UIImageRef faceCrop;
    foundation::Bytes imageData1, imageData3;
};

// The preparation done step by step on cairo alone, portrait interface and device.
Prepared preparedThroughCairo(const UIImageRef& stored, bool frontCamera, CGRect bounds, CGRect face) {
    const TextureLiveness& liveness = TextureLiveness::shared();
    // An upright frame is used as it is. Another is first redrawn, itself through cairo, so the
    // reference does not rest on a shortcut in that step.
    UIImageRef upright = stored->imageOrientation() == UIImageOrientation::up
                             ? stored
                             : liveness.normalizedImage(throughCairo(*stored, stored->imageOrientation()));
    // Wrapped once more because the redrawn image is a new object. The front camera is expressed
    // by the mirrored tag.
    auto frame = throughCairo(*upright, frontCamera ? UIImageOrientation::upMirrored : UIImageOrientation::up);
    const auto g = TextureLiveness::cropGeometry(frame->size(), bounds, face, false,
                                                 {face.origin.x - bounds.origin.x, face.origin.y - bounds.origin.y});
    Prepared out;
    out.faceCrop = liveness.cropImage(*frame, g.faceCrop);
    const CGRect& l = g.livenessCrop;
    auto cropA = liveness.mirroredCropOnBlack(*frame, l);
    // The height follows from the crop's shape at a width of 190. Quality 0.8 must match what
    // cropFace uses, as the bytes are compared.
    out.imageData1 = *liveness.resizedJPEG(*cropA, 0.8, 190, 190 * l.size.height / l.size.width);
    // The middle half of crop A: for a 180 x 180 crop, 90 x 90 from (45, 45). It is wrapped again
    // so that this cut goes through cairo too.
    auto cropB = liveness.cropImage(*throughCairo(*cropA, UIImageOrientation::up),
                                    {l.size.width / 4, l.size.height / 4, l.size.width / 2, l.size.height / 2});
    out.imageData3 = *liveness.resizedJPEG(*cropB, 0.8, 190, 190 * (l.size.height / 2) / (l.size.width / 2));
    return out;
}

cv::Mat noisy(int w, int h) {
    cv::Mat m(h, w, CV_8UC4);
    // The fixed seed repeats the same noise on each run, and the upper limit 256 is exclusive.
    // Noise makes a shift by a single pixel visible, which a flat colour would hide.
    cv::RNG(5).fill(m, cv::RNG::UNIFORM, 0, 256);
    std::vector<cv::Mat> channels;
    cv::split(m, channels);
    // throughCairo clears the opaque mark, so alpha must really be 255 for its drawing to give the
    // same colours.
    channels[3].setTo(255);
    cv::merge(channels, m);
    return m;
}

}  // namespace

// Whole and fractional face positions, inside the frame and reaching past its left edge,
// for both cameras and frames stored in every orientation: the shortcuts give the images
// that drawing everything with cairo gives, to the bit.
TEST_F(TextureLivenessTest, ShortcutsGiveTheImagesOfTheCairoDrawing) {
    // A 360 x 640 frame in 360 x 640 bounds: view points are frame pixels.
    const CGRect bounds{0, 0, 360, 640};
    const struct {
        const char* name;
        CGRect face;
    } geometries[] = {
        {"whole, inside", {100, 200, 100, 100}},          // crops at (80, 180) and (60, 160), centre (45, 45)
        {"whole, past the left edge", {10, 200, 100, 100}},  // crops rectangle from x = -30
        {"fractional, inside", {100.3, 200.7, 101, 99}},
        {"fractional, past the left edge", {5.5, 200.25, 101, 99}},
    };
    const UIImageOrientation tags[] = {UIImageOrientation::up,           UIImageOrientation::down,
                                       UIImageOrientation::left,         UIImageOrientation::right,
                                       UIImageOrientation::upMirrored,   UIImageOrientation::downMirrored,
                                       UIImageOrientation::leftMirrored, UIImageOrientation::rightMirrored};
    for (UIImageOrientation tag : tags) {
        // A quarter-turned tag swaps the sides, so the frame is stored as 640 x 360 and comes out
        // upright as 360 x 640.
        const bool turned = graphics::isQuarterTurned(tag);
        auto stored = UIImage::make(noisy(turned ? 640 : 360, turned ? 360 : 640), 1, tag);
        for (const auto& geometry : geometries) {
            for (bool front : {false, true}) {
                SCOPED_TRACE(::testing::Message() << geometry.name << ", tag " << static_cast<int>(tag)
                                                  << (front ? ", front" : ", back"));
                auto images = liveness.cropFace(stored, true, front, bounds, geometry.face);
                ASSERT_TRUE(images);
                // The reference dereferences its crops directly, so it is built after the
                // assertion that this geometry gives images.
                const Prepared expected = preparedThroughCairo(stored, front, bounds, geometry.face);
                auto faceCrop = images->at("faceCrop").objectAs<UIImage>();
                // Sizes are asserted first, since cv::norm throws when they differ.
                ASSERT_EQ(faceCrop->size(), expected.faceCrop->size());
                EXPECT_EQ(cv::norm(faceCrop->bitmap(), expected.faceCrop->bitmap(), cv::NORM_INF), 0);
                EXPECT_EQ(faceCrop->isOpaque(), expected.faceCrop->isOpaque());
                EXPECT_TRUE(*images->at("imageData1").bytes() == expected.imageData1);
                EXPECT_TRUE(*images->at("imageData3").bytes() == expected.imageData3);
            }
        }
    }
}
