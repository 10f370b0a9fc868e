/*
 * Renders small view trees to bitmaps and checks the resulting pixels. A test builds a tree, hands
 * its root to ViewRenderer::renderImage and reads the image through at(), whose channels run blue,
 * green, red, alpha. Flat colours are compared exactly, while text and shadows are checked by
 * counting pixels against thresholds, because glyph shapes and their soft edges depend on the
 * font.
 */
#include <gtest/gtest.h>

#include "graphics/UIImage.h"
#include "uikit/UIGraphics.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"
#include "uikit/ViewRenderer.h"

using namespace uikit;
using graphics::UIColor;

namespace {

// B, G, R, A of a rendered pixel at point (x, y) of a scale-1 image.
cv::Vec4b at(const graphics::UIImage& image, int x, int y) { return image.bitmap().at<cv::Vec4b>(y, x); }

// Counts draw calls, which shows whether a render drew again or reused earlier content. The colour
// is a plain field, so assigning it does not ask for a redraw.
struct CountingView : UIView {
    using UIView::UIView;
    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect rect) override {
        ++draws;
        // The call is counted even when there is no current context to fill.
        if (auto* c = UIGraphicsGetCurrentContext()) c->fill(rect, colour);
    }
    int draws = 0;
    UIColor colour = UIColor::red();
};

TEST(RenderTest, BackgroundsSubviewsClippingBordersAndHiddenViews) {
    auto root = UIView::make({0, 0, 100, 100});
    root->setBackgroundColor(UIColor::white());
    auto box = UIView::make({10, 10, 40, 40});
    box->setBackgroundColor(UIColor::blue());
    box->layer()->borderWidth = 4;
    box->layer()->borderColor = UIColor::black();
    box->setClipsToBounds(true);
    // The frame is in box's coordinates, so it covers 40 to 80 in root. Box ends at 50 and its
    // border takes 46 to 50, which leaves green visible from 40 to 46.
    auto overflow = UIView::make({30, 30, 40, 40});  // clipped by box at 50
    overflow->setBackgroundColor(UIColor::green());
    box->addSubview(overflow);
    auto hidden = UIView::make({60, 60, 20, 20});
    hidden->setBackgroundColor(UIColor::red());
    hidden->setHidden(true);
    root->addSubview(box);
    root->addSubview(hidden);

    auto image = ViewRenderer::renderImage(*root);
    ASSERT_TRUE(image);
    EXPECT_EQ(at(*image, 5, 5), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(at(*image, 20, 20), cv::Vec4b(255, 0, 0, 255));   // blue
    // The border is 4 wide and lies inside the box's edge, covering x from 10 to 14.
    EXPECT_EQ(at(*image, 11, 30), cv::Vec4b(0, 0, 0, 255));     // border, drawn inside
    EXPECT_EQ(at(*image, 44, 44), cv::Vec4b(0, 255, 0, 255));   // subview
    EXPECT_EQ(at(*image, 47, 44), cv::Vec4b(0, 0, 0, 255));     // border over the subview
    EXPECT_EQ(at(*image, 55, 55), cv::Vec4b(255, 255, 255, 255));  // clipped away
    EXPECT_EQ(at(*image, 70, 70), cv::Vec4b(255, 255, 255, 255));  // hidden
}

TEST(RenderTest, DrawnContentStaysUntilARedrawIsAsked) {
    auto view = std::make_shared<CountingView>(graphics::CGRect{0, 0, 10, 10});
    auto first = ViewRenderer::renderImage(*view);
    EXPECT_EQ(view->draws, 1);
    view->colour = UIColor::green();
    auto second = ViewRenderer::renderImage(*view);
    EXPECT_EQ(view->draws, 1);
    EXPECT_EQ(at(*second, 5, 5), cv::Vec4b(0, 0, 255, 255));  // still red
    // Marks the content stale, so the next render calls draw again and picks up the green set
    // earlier.
    view->setNeedsDisplay();
    auto third = ViewRenderer::renderImage(*view);
    EXPECT_EQ(view->draws, 2);
    EXPECT_EQ(at(*third, 5, 5), cv::Vec4b(0, 255, 0, 255));
}

TEST(RenderTest, AlphaAndScaleTransformShowOnScreen) {
    auto root = UIView::make({0, 0, 100, 100});
    auto half = UIView::make({0, 0, 100, 50});
    half->setBackgroundColor(UIColor::black());
    half->setAlpha(0.5);
    auto dot = UIView::make({70, 70, 10, 10});
    dot->setBackgroundColor(UIColor::red());
    dot->setTransform(CGAffineTransform::makeScale(2, 2));  // 65...85 about its centre
    root->addSubview(half);
    root->addSubview(dot);
    auto image = ViewRenderer::renderImage(*root);
    // Root has no background, so the pixel's alpha comes from half alone: 0.5 * 255 is 127.5,
    // hence the tolerance of 1.
    EXPECT_NEAR(at(*image, 50, 25)[3], 128, 1);
    // Unscaled, the dot would start at 70, so red at 66 proves that the scaling reached the
    // screen.
    EXPECT_EQ(at(*image, 66, 66), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(at(*image, 63, 63)[3], 0);
}

TEST(RenderTest, LabelsDrawTheirTextInTheirColour) {
    auto label = UILabel::make({0, 0, 200, 40});
    label->setText("Capture Now");
    label->setTextColor(UIColor::red());
    label->setFont(UIFont::boldSystemFont(24));
    auto image = ViewRenderer::renderImage(*label);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            auto p = at(*image, x, y);
            // Counts nearly opaque pixels only; the partly covered edges of the glyphs carry
            // weaker colour and would fail the checks below.
            if (p[3] > 200) {
                ++inked;
                EXPECT_GT(p[2], 200);
                EXPECT_LT(p[1], 60);
            }
        }
    EXPECT_GT(inked, 100);
    EXPECT_GT(label->intrinsicContentSize().width, 50);
}

TEST(RenderTest, ALabelsLayerShadowFollowsItsText) {
    auto root = UIView::make({0, 0, 200, 60});
    root->setBackgroundColor(UIColor::white());
    auto label = UILabel::make({0, 0, 200, 40});
    label->setText("IIIIIIII");
    label->setFont(UIFont::boldSystemFont(30));
    label->setTextColor(UIColor::white());
    label->layer()->shadowColor = UIColor::black();
    label->layer()->shadowOpacity = 0.8f;
    // No blur keeps the shadow at full strength. Black at 0.8 over white leaves about 0.2 * 255 =
    // 51, well under the limit of 100 used below.
    label->layer()->shadowRadius = 0;
    label->layer()->shadowOffset = {0, 12};
    root->addSubview(label);
    auto image = ViewRenderer::renderImage(*root);
    // White text on white: only the shadow, 12 points lower, shows.
    int darkBelow = 0, darkAbove = 0;
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 60; ++y) {
            if (at(*image, x, y)[0] > 100) continue;
            (y >= 20 ? darkBelow : darkAbove)++;
        }
    }
    EXPECT_GT(darkBelow, 50);
    EXPECT_LT(darkAbove, darkBelow / 4);
}

}  // namespace
