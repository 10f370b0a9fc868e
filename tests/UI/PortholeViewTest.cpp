#include <gtest/gtest.h>

#include "UI/PortholeView.h"
#include "graphics/UIImage.h"
#include "uikit/ViewRenderer.h"

using kavori::PortholeView;
using graphics::UIColor;

namespace {

// B, G, R, A at point (x, y) of a scale-1 rendering.
cv::Vec4b at(const graphics::UIImage& image, int x, int y) { return image.bitmap().at<cv::Vec4b>(y, x); }

bool isDimmed(cv::Vec4b p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && std::abs(p[3] - 178) <= 1; }
bool isYellow(cv::Vec4b p) { return p == cv::Vec4b(0, 255, 255, 255); }
bool isClear(cv::Vec4b p) { return p[3] == 0; }

TEST(PortholeViewTest, DefaultsAreThoseOfTheOverlay) {
    auto p = PortholeView::make({0, 0, 300, 400});
    EXPECT_EQ(p->innerCornerRadius, 10);
    EXPECT_EQ(p->inset, 20);
    EXPECT_EQ(p->fillColor, UIColor::black().withAlphaComponent(0.7));
    EXPECT_EQ(p->strokeWidth, 5);
    EXPECT_EQ(p->strokeColor, UIColor(1, 1, 0, 1));
    EXPECT_FALSE(p->isCircle);
}

TEST(PortholeViewTest, DimsABandAroundAnUntouchedHoleWithACentredRim) {
    auto p = PortholeView::make({0, 0, 300, 400});
    auto image = uikit::ViewRenderer::renderImage(*p);
    ASSERT_TRUE(image);
    // The 20-point band at 70 % black, on every side.
    for (auto [x, y] : {std::pair{1, 1}, {150, 10}, {290, 200}, {150, 395}, {5, 200}, {16, 150}}) {
        EXPECT_TRUE(isDimmed(at(*image, x, y))) << x << "," << y;
    }
    // The rim, 5 points wide, centred on the hole's edge at 20: 17.5 to 22.5.
    for (auto [x, y] : {std::pair{18, 200}, {21, 200}, {150, 21}, {281, 200}, {150, 378}}) {
        EXPECT_TRUE(isYellow(at(*image, x, y))) << x << "," << y;
    }
    // The 260 x 360 hole stays clear inside the rim.
    for (auto [x, y] : {std::pair{23, 200}, {150, 200}, {276, 200}, {150, 23}, {150, 376}, {40, 40}}) {
        EXPECT_TRUE(isClear(at(*image, x, y))) << x << "," << y;
    }
    // Corner radius 10 about (30, 30): where a square hole would have its rim the
    // band is dimmed, and the rim runs where a square hole would be clear.
    EXPECT_TRUE(isDimmed(at(*image, 19, 19)));
    EXPECT_TRUE(isYellow(at(*image, 23, 23)));
    EXPECT_EQ(p->innerCornerRadius, 10);
}

TEST(PortholeViewTest, CircleModeRoundsTheHoleAndKeepsTheRadius) {
    auto square = PortholeView::make({0, 0, 300, 300});
    square->isCircle = true;
    auto image = uikit::ViewRenderer::renderImage(*square);
    EXPECT_EQ(square->innerCornerRadius, 130);
    // A circle of diameter 260 about (150, 150): 125 from the centre is inside, the
    // old corner region outside the circle is dimmed.
    EXPECT_TRUE(isClear(at(*image, 150 + 125, 150)));
    EXPECT_TRUE(isClear(at(*image, 150, 150 - 125)));
    EXPECT_TRUE(isDimmed(at(*image, 40, 40)));
    EXPECT_TRUE(isYellow(at(*image, 150 + 130, 150)));

    auto tall = PortholeView::make({0, 0, 300, 400});
    tall->isCircle = true;
    auto tallImage = uikit::ViewRenderer::renderImage(*tall);
    EXPECT_EQ(tall->innerCornerRadius, 130);
    // 260 x 360 with semicircular ends: straight sides between y 150 and 250.
    EXPECT_TRUE(isClear(at(*tallImage, 23, 200)));
    EXPECT_TRUE(isYellow(at(*tallImage, 20, 200)));
    EXPECT_TRUE(isDimmed(at(*tallImage, 40, 40)));
    EXPECT_TRUE(isClear(at(*tallImage, 150, 23)));
}

TEST(PortholeViewTest, ANewRimColourShowsOnlyAfterARedrawRequest) {
    auto p = PortholeView::make({0, 0, 300, 400});
    EXPECT_TRUE(isYellow(at(*uikit::ViewRenderer::renderImage(*p), 20, 200)));
    p->strokeColor = UIColor::rgb255(39, 174, 96);
    EXPECT_TRUE(isYellow(at(*uikit::ViewRenderer::renderImage(*p), 20, 200)));
    p->setNeedsDisplay();
    EXPECT_EQ(at(*uikit::ViewRenderer::renderImage(*p), 20, 200), cv::Vec4b(96, 174, 39, 255));
}

TEST(PortholeViewTest, RuntimeAttributesSetTheSixProperties) {
    auto p = PortholeView::make({});
    using uikit::KeyValueResult;
    EXPECT_EQ(p->setValueForKey("inset", 30), KeyValueResult::set);
    EXPECT_EQ(p->setValueForKey("isCircle", true), KeyValueResult::set);
    EXPECT_EQ(p->setValueForKey("strokeColor", foundation::Array{0.0, 1.0, 0.0}), KeyValueResult::set);
    EXPECT_EQ(p->setValueForKey("strokeWidth", "wide"), KeyValueResult::wrongType);
    EXPECT_EQ(p->inset, 30);
    EXPECT_TRUE(p->isCircle);
    EXPECT_EQ(p->strokeColor, UIColor::green());
}

}  // namespace
