/*
 * Checks the expanding disc that addRipple puts on a view: how far it grows, when it fades and
 * leaves, and what it looks like. Time moves only where a test advances the shared main run loop,
 * so the moments just before and just after the end can be told apart. With the durations used
 * here a ripple grows for 1.0 second and fades for 0.2.
 */
#include <gtest/gtest.h>

#include "UI/RippleView.h"
#include "foundation/RunLoop.h"
#include "graphics/UIImage.h"
#include "uikit/UIView.h"
#include "uikit/ViewRenderer.h"

using foundation::RunLoop;
using foundation::seconds;

namespace {

TEST(RippleViewTest, GrowsByTheReceiversWidthOverItsOwnTimesTheFactor) {
    // The receiver is 120 wide. A ripple of 120 scales by 120 / 120 * 100 = 100, one of 60 by 120
    // / 60 * 100 = 200, so both end equally large.
    const std::pair<double, double> rows[] = {{120, 100.0}, {60, 200.0}};
    for (auto [width, growth] : rows) {
        auto ring = uikit::UIView::make({10, 10, 120, 120});
        kavori::addRipple(ring, {0, 0, width, width}, graphics::UIColor::white(), kavori::kRippleGrowthFactor, 1.0,
                          0.2);
        ASSERT_EQ(ring->subviews().size(), 1u);
        auto ripple = ring->subviews().back();
        EXPECT_EQ(ripple->backgroundColor(), graphics::UIColor::white());
        // The transform already holds its final value although no time has passed.
        EXPECT_EQ(ripple->transform(), uikit::CGAffineTransform::makeScale(growth, growth)) << width;
        // Runs past the 1.2 second end, so this ripple's animations do not reach into the next row
        // on the shared run loop.
        RunLoop::main().advance(seconds(1.3));
    }
}

TEST(RippleViewTest, FadesThenGoesThenCompletesAboutOnePointTwoSecondsLater) {
    auto ring = uikit::UIView::make({0, 0, 120, 120});
    auto other = uikit::UIView::make();
    ring->addSubview(other);
    int completions = 0;
    kavori::addRipple(ring, {0, 0, 120, 120}, graphics::UIColor::rgb255(39, 174, 96, 0.2), 100, 1.0, 0.2,
                      [&] { ++completions; });
    auto ripple = ring->subviews().back();
    EXPECT_NE(ripple, other);  // on top
    RunLoop::main().advance(seconds(1.0));
    EXPECT_EQ(ripple->alpha(), 0);  // the fade has begun
    EXPECT_EQ(ripple->superview(), ring);
    // 1.19 seconds in total, just short of the end; the next step makes it 1.21.
    RunLoop::main().advance(seconds(0.19));
    EXPECT_EQ(completions, 0);
    RunLoop::main().advance(seconds(0.02));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(ripple->superview(), nullptr);
    // Only the view that was there before is left.
    EXPECT_EQ(ring->subviews().size(), 1u);
}

TEST(RippleViewTest, TheRippleIsADiscOfItsColour) {
    auto ring = uikit::UIView::make({0, 0, 100, 100});
    kavori::addRipple(ring, {0, 0, 100, 100}, graphics::UIColor::red(), 100, 1.0, 0.2);
    auto image = uikit::ViewRenderer::renderImage(*ring);  // at the start: not yet grown
    auto px = [&](int x, int y) { return image->bitmap().at<cv::Vec4b>(y, x); };
    EXPECT_EQ(px(50, 50), cv::Vec4b(0, 0, 255, 255));
    // 48 points from the centre, inside the radius of 50; the corner points below are about 66 and
    // 65 away.
    EXPECT_EQ(px(50, 2), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(px(3, 3)[3], 0);  // outside the circle
    EXPECT_EQ(px(96, 96)[3], 0);
}

TEST(RippleViewTest, WithoutACompletionTheRippleIsStillRemoved) {
    auto ring = uikit::UIView::make({0, 0, 120, 120});
    kavori::addRipple(ring, {0, 0, 120, 120}, graphics::UIColor::white(), 100, 1.0, 0.2);
    kavori::addRipple(ring, {0, 0, 120, 120}, graphics::UIColor::white(), 100, 1.0, 0.2);
    EXPECT_EQ(ring->subviews().size(), 2u);  // several at once
    // No completion was passed, so removal must not depend on one.
    RunLoop::main().advance(seconds(1.25));
    EXPECT_TRUE(ring->subviews().empty());
}

}  // namespace
