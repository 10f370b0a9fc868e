/*
 * Draws small images and shapes on a canvas and compares the resulting pixels with OpenCV
 * operations, hand-worked numbers or cairo's own output. Bitmaps are BGRA with straight alpha,
 * whatever cairo uses while drawing. The first tests cover orientation tags, fills, strokes,
 * clips, alpha, scale and refused sizes. The later ones compare the shortcuts for opaque images
 * with cairo: one helper forces cairo's route through its operator, the other draws normally, and
 * both the pixels and the opaque flag have to agree.
 */
#include <chrono>
#include <future>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cairo.h>

#include "graphics/Canvas.h"

using namespace graphics;

namespace {

// A small image whose every pixel differs, so any wrong turn or flip shows.
cv::Mat distinctPixels(int w, int h) {
    // Blue depends on the column and green on the row: pixel (2, 1) is 50, 40, 25. Values wrap at
    // 256 beyond 13 columns or 9 rows, yet blue repeats only after 64 columns and green after 128
    // rows, so the 64 x 48 image below still has no two pixels alike.
    cv::Mat m(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uchar>(10 + 20 * x), static_cast<uchar>(10 + 30 * y),
                                              static_cast<uchar>(x * 7 + y * 11), 255);
    return m;
}

// Takes x before y, while OpenCV's accessor wants the row first. The pixel is returned by value,
// so the image may be a temporary.
cv::Vec4b px(const UIImage& image, int x, int y) { return image.bitmap().at<cv::Vec4b>(y, x); }

}  // namespace

// How each tag must come out when drawn upright, written with OpenCV's own turns.
struct OrientationCase {
    // Also becomes the suffix of the test's name, so it has to be unique within a suite and made
    // of characters GoogleTest accepts there.
    const char* name;
    UIImageOrientation tag;
    // May be null for a suite that does not call it, as in the fast-path cases below. The lambdas
    // capture nothing, which lets them convert to a plain function pointer.
    cv::Mat (*expected)(const cv::Mat&);
    // GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
    // struct.
    friend void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }
};

class CanvasOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(CanvasOrientation, DrawsTheTaggedImageUpright) {
    // Not square on purpose of the check: a quarter turn must give 2 x 3, so a missed swap of
    // width and height shows in the size.
    const cv::Mat bitmap = distinctPixels(3, 2);
    auto image = UIImage::make(bitmap.clone(), 1, GetParam().tag);
    auto canvas = Canvas::make(image->size());
    ASSERT_TRUE(canvas);
    canvas->draw(*image, CGPoint{0, 0});
    auto out = canvas->makeImage();
    const cv::Mat expected = GetParam().expected(bitmap);
    // The sizes are asserted first because cv::norm throws when they differ.
    ASSERT_EQ(out->pixelWidth(), expected.cols);
    ASSERT_EQ(out->pixelHeight(), expected.rows);
    EXPECT_EQ(cv::norm(out->bitmap(), expected, cv::NORM_INF), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AllTags, CanvasOrientation,
    ::testing::Values(
        OrientationCase{"up", UIImageOrientation::up, [](const cv::Mat& m) { return m.clone(); }},
        OrientationCase{"down", UIImageOrientation::down,
                        [](const cv::Mat& m) { cv::Mat r; cv::rotate(m, r, cv::ROTATE_180); return r; }},
        OrientationCase{"left", UIImageOrientation::left,
                        [](const cv::Mat& m) { cv::Mat r; cv::rotate(m, r, cv::ROTATE_90_COUNTERCLOCKWISE); return r; }},
        OrientationCase{"right", UIImageOrientation::right,
                        [](const cv::Mat& m) { cv::Mat r; cv::rotate(m, r, cv::ROTATE_90_CLOCKWISE); return r; }},
        OrientationCase{"upMirrored", UIImageOrientation::upMirrored,
                        [](const cv::Mat& m) { cv::Mat r; cv::flip(m, r, 1); return r; }},
        OrientationCase{"downMirrored", UIImageOrientation::downMirrored,
                        [](const cv::Mat& m) { cv::Mat r; cv::flip(m, r, 0); return r; }},
        OrientationCase{"leftMirrored", UIImageOrientation::leftMirrored,
                        [](const cv::Mat& m) { cv::Mat r; cv::transpose(m, r); return r; }},
        OrientationCase{"rightMirrored", UIImageOrientation::rightMirrored,
                        [](const cv::Mat& m) {
                            // A transpose followed by a half-turn mirrors across the other
                            // diagonal. For the 3 x 2 bitmap the top-left pixel stays put in the
                            // transpose and then lands at column 1, row 2, the bottom right.
                            cv::Mat t, r;
                            cv::transpose(m, t);
                            cv::rotate(t, r, cv::ROTATE_180);
                            return r;
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Canvas, DrawBitmapIgnoresTheTag) {
    const cv::Mat bitmap = distinctPixels(3, 2);
    auto image = UIImage::make(bitmap.clone(), 1, UIImageOrientation::right);
    // The canvas has the bitmap's own shape; had the tag been applied, a 2 x 3 picture would have
    // been squeezed into it.
    auto canvas = Canvas::make({3, 2});
    canvas->drawBitmap(*image, {0, 0, 3, 2});
    EXPECT_EQ(cv::norm(canvas->makeImage()->bitmap(), bitmap, cv::NORM_INF), 0);
}

TEST(Canvas, FractionalOriginIsResampledNotRounded) {
    // Black then white columns; drawn half a pixel to the left, the first pixel is their mix.
    cv::Mat bitmap(1, 4, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    bitmap.colRange(1, 4).setTo(cv::Scalar::all(255));
    auto image = UIImage::make(bitmap);
    auto canvas = Canvas::make({2, 1});
    // Canvas pixel 0 now covers the image from 0.5 to 1.5, half black and half white, so about
    // 128. Pixel 1 covers 1.5 to 2.5, both white. The image spans the whole canvas, so alpha stays
    // 255.
    canvas->draw(*image, CGPoint{-0.5, 0});
    auto out = canvas->makeImage();
    EXPECT_GT(px(*out, 0, 0)[0], 100);
    EXPECT_LT(px(*out, 0, 0)[0], 156);
    EXPECT_EQ(px(*out, 0, 0)[3], 255);
    EXPECT_EQ(px(*out, 1, 0)[0], 255);
}

TEST(Canvas, IntegerOriginCopiesPixelsExactly) {
    const cv::Mat bitmap = distinctPixels(6, 5);
    auto canvas = Canvas::make({3, 2});
    // Canvas pixel (0, 0) shows image pixel (2, 1), hence the rectangle cut from the bitmap below.
    canvas->draw(*UIImage::make(bitmap.clone()), CGPoint{-2, -1});
    EXPECT_EQ(cv::norm(canvas->makeImage()->bitmap(), bitmap(cv::Rect(2, 1, 3, 2)), cv::NORM_INF), 0);
}

TEST(Canvas, EvenOddFillLeavesTheHoleClear) {
    auto canvas = Canvas::make({300, 400});
    UIBezierPath path = UIBezierPath::rect({0, 0, 300, 400});
    // A point inside both outlines is enclosed twice, an even count, so the even-odd rule leaves
    // it empty.
    path.append(UIBezierPath::roundedRect({20, 20, 260, 360}, 10));
    path.usesEvenOddFillRule = true;
    canvas->fill(path, UIColor::black().withAlphaComponent(0.7));
    auto out = canvas->makeImage();
    EXPECT_EQ(px(*out, 150, 200)[3], 0);          // hole
    // 0.7 x 255 is 178.5, which may round either way.
    EXPECT_NEAR(px(*out, 10, 200)[3], 178, 1);    // band
    // The corner's circle has its centre at (30, 30) and radius 10. This pixel's centre is about
    // 12 away, so it belongs to the band although it lies within the inner rectangle.
    EXPECT_NEAR(px(*out, 21, 21)[3], 178, 1);     // outside the hole's rounded corner
    EXPECT_EQ(px(*out, 10, 200)[0], 0);

    // The other rule sums directions. It fills the middle only while both outlines run the same
    // way round, giving 2; opposite directions would give 0 and leave the hole.
    path.usesEvenOddFillRule = false;
    auto winding = Canvas::make({300, 400});
    winding->fill(path, UIColor::black());
    EXPECT_EQ(px(*winding->makeImage(), 150, 200)[3], 255);
}

TEST(Canvas, StrokeIsCentredOnThePathWithItsLineWidth) {
    auto canvas = Canvas::make({40, 40});
    // A width of 4 centred on the left edge at x = 10 covers 8 to 12, so pixels 8 to 11 are
    // painted and 6 and 13 stay clear.
    canvas->stroke(CGRect{10, 10, 20, 20}, UIColor::yellow(), 4);
    auto out = canvas->makeImage();
    EXPECT_EQ(px(*out, 8, 20), cv::Vec4b(0, 255, 255, 255));   // 2 outside
    EXPECT_EQ(px(*out, 11, 20), cv::Vec4b(0, 255, 255, 255));  // 2 inside
    EXPECT_EQ(px(*out, 13, 20)[3], 0);
    EXPECT_EQ(px(*out, 6, 20)[3], 0);
}

TEST(Canvas, OvalAndArcStayInsideTheirBounds) {
    auto canvas = Canvas::make({20, 20});
    canvas->fill(UIBezierPath::ovalInRect({0, 0, 20, 20}), UIColor::red());
    auto out = canvas->makeImage();
    EXPECT_EQ(px(*out, 10, 10), cv::Vec4b(0, 0, 255, 255));
    // The corner pixel's centre is about 13.4 from the middle, outside the radius of 10.
    EXPECT_EQ(px(*out, 0, 0)[3], 0);
    EXPECT_EQ(px(*out, 19, 19)[3], 0);

    // A clockwise half-turn from 3 o'clock passes 6 o'clock (y grows downwards).
    UIBezierPath arc = UIBezierPath::arc({10, 10}, 8, 0, std::numbers::pi, true);
    // The curve's lowest point is 10 + 8 = 18. The accepted range, 17.7 to 24.7, takes in a tight
    // box as well as one that includes control points beyond the curve.
    EXPECT_NEAR(arc.bounds().maxY(), 18 + 8 * 0.4, 3.5);
    // An arc turning the other way would reach up to y = 2.
    EXPECT_GE(arc.bounds().minY(), 10 - 1e-9);
}

TEST(Canvas, TransformClipAndAlphaApplyToLaterDrawing) {
    auto canvas = Canvas::make({10, 10});
    canvas->save();
    canvas->translateBy(5, 0);
    // The clip is set after the move, so its 0 to 2 means pixels 5 and 6. The fill, wide enough to
    // run past the canvas, is cut to those two columns.
    canvas->clip(CGRect{0, 0, 2, 10});
    canvas->setAlpha(0.5);
    canvas->fill(CGRect{0, 0, 10, 10}, UIColor::white());
    canvas->restore();
    // Alpha belongs to the saved state, so restore() brings it back along with the transform and
    // the clip.
    EXPECT_EQ(canvas->alpha(), 1);
    auto out = canvas->makeImage();
    EXPECT_EQ(px(*out, 4, 5)[3], 0);
    EXPECT_NEAR(px(*out, 5, 5)[3], 128, 1);
    // Cairo holds colour multiplied by alpha, about 128 here; the image must give it divided back
    // to full white.
    EXPECT_EQ(px(*out, 5, 5)[0], 255);  // straight alpha out
    EXPECT_EQ(px(*out, 7, 5)[3], 0);
}

TEST(Canvas, MirrorFlipsLeftRight) {
    const cv::Mat bitmap = distinctPixels(4, 3);
    auto canvas = Canvas::make({4, 3});
    // The flip is about the canvas's own middle, so drawing at the origin still fills the canvas
    // instead of landing to the left of it.
    canvas->mirrorHorizontally();
    canvas->draw(*UIImage::make(bitmap.clone()), CGPoint{0, 0});
    cv::Mat expected;
    cv::flip(bitmap, expected, 1);
    EXPECT_EQ(cv::norm(canvas->makeImage()->bitmap(), expected, cv::NORM_INF), 0);
}

TEST(Canvas, ScaleMapsPointsToPixels) {
    auto canvas = Canvas::make({10, 5}, Canvas::Opacity::transparent, 2);
    // Five points at scale 2 are ten pixels, so column 9 is the last one painted and column 10
    // stays clear.
    canvas->fill(CGRect{0, 0, 5, 5}, UIColor::green());
    auto out = canvas->makeImage();
    EXPECT_EQ(out->pixelWidth(), 20);
    EXPECT_EQ(out->scale(), 2);
    EXPECT_EQ(out->size(), (CGSize{10, 5}));
    EXPECT_EQ(px(*out, 9, 9), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(px(*out, 10, 9)[3], 0);
}

TEST(Canvas, OpaqueCanvasStartsBlackAndStaysOpaque) {
    auto canvas = Canvas::make({3, 3}, Canvas::Opacity::opaque);
    // Half white over black gives about 128 in colour, while alpha remains 255 because the
    // background was already opaque.
    canvas->fill(CGRect{0, 0, 1, 1}, UIColor::white().withAlphaComponent(0.5));
    auto out = canvas->makeImage();
    EXPECT_EQ(px(*out, 2, 2), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(px(*out, 0, 0)[3], 255);
    EXPECT_NEAR(px(*out, 0, 0)[0], 128, 1);
    EXPECT_TRUE(out->isOpaque());
}

TEST(Canvas, TranslucentImagesKeepTheirColour) {
    auto image = UIImage::make(cv::Mat(2, 2, CV_8UC4, cv::Scalar(200, 100, 50, 128)));
    auto canvas = Canvas::make({2, 2});
    canvas->draw(*image, CGPoint{0, 0});
    const cv::Vec4b p = px(*canvas->makeImage(), 1, 1);
    // Going through premultiplied colour loses a little: 200 x 128 / 255 rounds to 100, and 100 x
    // 255 / 128 comes back as about 199. Alpha itself makes no such trip and has to match exactly.
    EXPECT_NEAR(p[0], 200, 2);
    EXPECT_NEAR(p[1], 100, 2);
    EXPECT_NEAR(p[2], 50, 2);
    EXPECT_EQ(p[3], 128);
}

TEST(Canvas, GreyImagesDrawAsGrey) {
    auto canvas = Canvas::make({2, 2});
    // A single-channel bitmap: its value goes to all three colours, with full alpha.
    canvas->draw(*UIImage::make(cv::Mat(2, 2, CV_8UC1, cv::Scalar(90))), CGPoint{0, 0});
    EXPECT_EQ(px(*canvas->makeImage(), 0, 1), cv::Vec4b(90, 90, 90, 255));
}

TEST(Canvas, RefusesSizesItCannotMake) {
    EXPECT_FALSE(Canvas::make({0, 10}));
    EXPECT_FALSE(Canvas::make({10, -1}));
    EXPECT_FALSE(Canvas::make({std::nan(""), 10}));
    EXPECT_FALSE(Canvas::make({10, 10}, Canvas::Opacity::transparent, 0));
    // Longer than the 32767 pixels cairo allows for a side of an image surface.
    EXPECT_FALSE(Canvas::make({40000, 10}));
    // Each side is acceptable by itself, but the area is 400 million pixels, 1.6 GB at four bytes
    // each.
    EXPECT_FALSE(Canvas::make({20000, 20000}));
    // Fractional sizes round up, so even half a point gets a pixel.
    auto canvas = Canvas::make({470.4, 0.5});
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->pixelWidth(), 471);
    EXPECT_EQ(canvas->pixelHeight(), 1);
}

TEST(Canvas, TakeImageFinishesTheCanvas) {
    auto canvas = Canvas::make({2, 2});
    canvas->fill(CGRect{0, 0, 2, 2}, UIColor::blue());
    // Afterwards the canvas accepts drawing calls without effect and gives no further image, and
    // the image taken keeps its pixels.
    auto image = canvas->takeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(px(*image, 1, 1), cv::Vec4b(255, 0, 0, 255));
    canvas->fill(CGRect{0, 0, 2, 2}, UIColor::red());  // ignored
    EXPECT_FALSE(canvas->makeImage());
    EXPECT_EQ(px(*image, 1, 1), cv::Vec4b(255, 0, 0, 255));
}

TEST(Canvas, CanvasesWorkOnSeveralThreadsAtOnce) {
    const cv::Mat bitmap = distinctPixels(64, 48);
    auto image = UIImage::make(bitmap.clone(), 1, UIImageOrientation::right);
    cv::Mat expected;
    cv::rotate(bitmap, expected, cv::ROTATE_90_CLOCKWISE);
    // Declared after the image and the expected bitmap, which the threads use by reference.
    // Futures from std::async wait for their thread when destroyed, so even an early return from
    // the test leaves the shared data alive long enough.
    std::vector<std::future<bool>> results;
    for (int t = 0; t < 8; ++t) {
        // The launch policy is given because a deferred task would not start and wait_for would
        // not report it ready. Threads share the source image but make a canvas of their own.
        results.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < 50; ++i) {
                auto canvas = Canvas::make(image->size());
                canvas->draw(*image, CGPoint{0, 0});
                if (cv::norm(canvas->makeImage()->bitmap(), expected, cv::NORM_INF) != 0) return false;
            }
            return true;
        }));
    }
    for (auto& r : results) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a drawing thread hung";
        EXPECT_TRUE(r.get());
    }
}

// Opaque images at whole-pixel positions take a pixel-copy path; everything else goes
// through cairo. Both must draw the same pixels.
class CanvasFastPath : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(CanvasFastPath, CopyMatchesCairoAndKeepsTheBackgroundAround) {
    const cv::Mat bitmap = distinctPixels(5, 3);
    cv::Mat almostOpaque = bitmap.clone();
    // A single pixel one step below full alpha is enough to make the whole image count as not
    // opaque, with almost no change to the colours.
    almostOpaque.at<cv::Vec4b>(0, 0)[3] = 254;  // not opaque: cairo draws it
    auto fast = UIImage::make(bitmap.clone(), 1, GetParam().tag);
    auto slow = UIImage::make(almostOpaque, 1, GetParam().tag);
    for (auto opacity : {Canvas::Opacity::transparent, Canvas::Opacity::opaque}) {
        // At (2, 3) the image ends by column 6 and row 7 in either shape, so the corners (0, 0)
        // and (8, 8) keep the background.
        auto a = Canvas::make({9, 9}, opacity), b = Canvas::make({9, 9}, opacity);
        a->draw(*fast, CGPoint{2, 3});
        b->draw(*slow, CGPoint{2, 3});
        cv::Mat fa = a->makeImage()->bitmap(), fb = b->makeImage()->bitmap(), diff;
        cv::absdiff(fa, fb, diff);
        std::vector<cv::Mat> channels;
        cv::split(diff, channels);
        // Alpha is left out, since the changed pixel differs there by design. A difference of 1 in
        // colour allows for that pixel's rounding at alpha 254.
        for (int c = 0; c < 3; ++c) EXPECT_LE(cv::norm(channels[c], cv::NORM_INF), 1) << c;
        const uchar background = opacity == Canvas::Opacity::opaque ? 255 : 0;
        EXPECT_EQ(fa.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 0, background));
        EXPECT_EQ(fa.at<cv::Vec4b>(8, 8), cv::Vec4b(0, 0, 0, background));
    }
}

// The expected pictures are null because this suite compares the two drawing routes with each
// other.
INSTANTIATE_TEST_SUITE_P(
    AllTags, CanvasFastPath,
    ::testing::Values(OrientationCase{"up", UIImageOrientation::up, nullptr},
                      OrientationCase{"down", UIImageOrientation::down, nullptr},
                      OrientationCase{"left", UIImageOrientation::left, nullptr},
                      OrientationCase{"right", UIImageOrientation::right, nullptr},
                      OrientationCase{"upMirrored", UIImageOrientation::upMirrored, nullptr},
                      OrientationCase{"downMirrored", UIImageOrientation::downMirrored, nullptr},
                      OrientationCase{"leftMirrored", UIImageOrientation::leftMirrored, nullptr},
                      OrientationCase{"rightMirrored", UIImageOrientation::rightMirrored, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Canvas, ClipsAndLaterDrawingStillApplyAfterAFullCopy) {
    const cv::Mat bitmap = distinctPixels(4, 4);
    auto image = UIImage::make(bitmap.clone());

    auto clipped = Canvas::make({4, 4});
    // The image covers the canvas exactly, which invites a plain copy; one that ignored the clip
    // would paint column 3.
    clipped->clip(CGRect{0, 0, 2, 4});
    clipped->draw(*image, CGPoint{0, 0});
    auto out = clipped->makeImage();
    EXPECT_EQ(px(*out, 1, 1), bitmap.at<cv::Vec4b>(1, 1));
    EXPECT_EQ(px(*out, 3, 1)[3], 0);

    auto covered = Canvas::make({4, 4});
    covered->draw(*image, CGPoint{0, 0});
    // The full copy made the canvas opaque. Clearing a pixel has to withdraw that, or the image
    // would claim to be opaque with a hole in it.
    covered->clear(CGRect{0, 0, 1, 1});
    auto after = covered->makeImage();
    EXPECT_FALSE(after->isOpaque());
    EXPECT_EQ(px(*after, 0, 0)[3], 0);
    EXPECT_EQ(px(*after, 3, 3), bitmap.at<cv::Vec4b>(3, 3));
}

namespace {

// Pixels that vary a lot from one to the next, so any wrong weight or neighbour shows.
cv::Mat noisyPixels(int w, int h, unsigned seed) {
    cv::Mat m(h, w, CV_8UC4);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so bytes run from 0 to 255, and the seed makes them repeat.
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    std::vector<cv::Mat> channels;
    cv::split(m, channels);
    // Full alpha everywhere makes the image eligible for the shortcuts.
    channels[3].setTo(255);
    cv::merge(channels, m);
    return m;
}

// What cairo itself draws for an opaque image: its SOURCE operator gives what OVER does
// for opaque pixels, and no pixel-copy or resampling shortcut takes it.
cv::Mat drawnByCairo(const UIImage& image, CGSize canvasSize, CGPoint origin, Canvas::Opacity opacity) {
    auto canvas = Canvas::make(canvasSize, opacity);
    cairo_set_operator(canvas->cairoContext(), CAIRO_OPERATOR_SOURCE);
    canvas->draw(image, origin);
    return canvas->takeImage()->bitmap();
}

// The pixels together with the image's own claim of being opaque, so that the claim can be checked
// against the alpha values.
struct Drawn {
    cv::Mat pixels;
    bool opaque;
};
Drawn drawnFast(const UIImage& image, CGSize canvasSize, CGPoint origin, Canvas::Opacity opacity) {
    auto canvas = Canvas::make(canvasSize, opacity);
    canvas->draw(image, origin);
    auto out = canvas->takeImage();
    return {out->bitmap(), out->isOpaque()};
}

// Works from the pixels and not the image's flag: if the lowest alpha is 255, no pixel is below
// it.
bool allOpaque(const cv::Mat& bgra) {
    std::vector<cv::Mat> channels;
    cv::split(bgra, channels);
    double low = 0;
    cv::minMaxLoc(channels[3], &low);
    return low == 255;
}

const UIImageOrientation kAllTags[] = {
    UIImageOrientation::up,         UIImageOrientation::down,         UIImageOrientation::left,
    UIImageOrientation::right,      UIImageOrientation::upMirrored,   UIImageOrientation::downMirrored,
    UIImageOrientation::leftMirrored, UIImageOrientation::rightMirrored};

}  // namespace

// Whole-pixel positions where the image reaches past the canvas on some sides, or leaves
// part of it uncovered: only the overlap is copied, the rest keeps the background.
TEST(CanvasFastPaths, PartlyOutsideCopiesMatchCairoForEveryTag) {
    // For the 8 x 10 canvas, (-3, -2) leaves two columns bare with an upright 9 x 13 image, as -3
    // + 9 = 6. At (-13, 0) no pixel overlaps in either shape. At (0, 0) an upright image covers
    // everything, but a 13 x 9 one misses the last row.
    const CGPoint origins[] = {{-3, -2}, {4, 5}, {-2, 6}, {7, -4}, {-6, -6}, {0, 0}, {-13, 0}};
    for (UIImageOrientation tag : kAllTags) {
        auto image = UIImage::make(noisyPixels(9, 13, 7), 1, tag);  // displayed 13 x 9 for the quarter turns
        for (const CGPoint origin : origins) {
            for (auto opacity : {Canvas::Opacity::transparent, Canvas::Opacity::opaque}) {
                const cv::Mat expected = drawnByCairo(*image, {8, 10}, origin, opacity);
                const Drawn fast = drawnFast(*image, {8, 10}, origin, opacity);
                EXPECT_EQ(cv::norm(fast.pixels, expected, cv::NORM_INF), 0)
                    << "tag " << static_cast<int>(tag) << " at " << origin.x << "," << origin.y;
                // On a transparent canvas the flag may be true only when the image reached every
                // pixel; an opaque canvas stays opaque whatever is drawn.
                EXPECT_EQ(fast.opaque, allOpaque(expected)) << "tag " << static_cast<int>(tag);
            }
        }
    }
}

// Fractional origins (with the mirroring tags that keep the axes) where the image covers
// the canvas are resampled without cairo: the very pixels cairo's bilinear filter gives,
// at weights on both sides of every 1/128 step and near whole pixels.
TEST(CanvasFastPaths, FractionalShiftsMatchCairo) {
    const double fractions[] = {0.5,     0.25,     0.8,  0.52,   1.0 / 128, 3.0 / 128 - 1e-7, 3.0 / 128 + 1e-7,
                                0.999,   0.001,    0.68, 0.0015, 0.9985,    0.32,             127.0 / 128};
    const UIImageOrientation tags[] = {UIImageOrientation::up, UIImageOrientation::upMirrored,
                                       UIImageOrientation::down, UIImageOrientation::downMirrored};
    for (UIImageOrientation tag : tags) {
        auto image = UIImage::make(noisyPixels(31, 23, 11), 1, tag);
        for (double fx : fractions) {
            // Zero gives a purely sideways shift; the other values mix both axes with unlike,
            // equal and complementary weights.
            for (double fy : {0.0, 0.48, fx, 1 - fx}) {
                // Canvas 20 x 14 inside the 31 x 23 image, touching its far edges too.
                for (const CGPoint whole : {CGPoint{-3, -2}, CGPoint{-10, -8}, CGPoint{0, 0}}) {
                    const CGPoint origin{whole.x - fx, whole.y - fy};
                    // Keeps to positions where the image covers the canvas. The tightest
                    // horizontal one still does: -10 - 0.999 + 31 = 20.001, just past the canvas
                    // width of 20.
                    if (origin.x + 31 < 20 || origin.y + 23 < 14) continue;
                    for (auto opacity : {Canvas::Opacity::transparent, Canvas::Opacity::opaque}) {
                        const cv::Mat expected = drawnByCairo(*image, {20, 14}, origin, opacity);
                        const Drawn fast = drawnFast(*image, {20, 14}, origin, opacity);
                        EXPECT_EQ(cv::norm(fast.pixels, expected, cv::NORM_INF), 0)
                            << "tag " << static_cast<int>(tag) << " at " << origin.x << "," << origin.y;
                        EXPECT_EQ(fast.opaque, allOpaque(expected));
                    }
                }
            }
        }
    }
}

// Random shifts and sizes, as the face crops make them.
TEST(CanvasFastPaths, RandomFractionalCropsMatchCairo) {
    // A fixed seed, so a failing crop comes up again on the next run.
    cv::RNG rng(2024);
    for (int i = 0; i < 200; ++i) {
        const int w = rng.uniform(2, 60), h = rng.uniform(2, 60);
        const int cw = rng.uniform(1, w + 1), ch = rng.uniform(1, h + 1);
        // The offset is at most the spare width or height, which keeps the crop inside the image.
        // When the crop is as wide as the image the range is empty and the offset is 0.
        const double x = rng.uniform(0.0, static_cast<double>(w - cw)), y = rng.uniform(0.0, static_cast<double>(h - ch));
        auto image = UIImage::make(noisyPixels(w, h, static_cast<unsigned>(i)), 1,
                                   i % 2 ? UIImageOrientation::upMirrored : UIImageOrientation::up);
        const cv::Mat expected = drawnByCairo(*image, {double(cw), double(ch)}, {-x, -y}, Canvas::Opacity::transparent);
        const Drawn fast = drawnFast(*image, {double(cw), double(ch)}, {-x, -y}, Canvas::Opacity::transparent);
        // Stops at the first mismatch and prints its sizes and offset, so one wrong weight does
        // not produce up to 200 reports.
        ASSERT_EQ(cv::norm(fast.pixels, expected, cv::NORM_INF), 0) << w << "x" << h << " crop " << cw << "x" << ch
                                                                    << " at " << x << "," << y;
    }
}
