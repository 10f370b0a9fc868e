// Taps reach a control only through the hit test, and template images take the tint.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/UIImage.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"
#include "uikit/ViewRenderer.h"

using namespace uikit;
using graphics::UIColor;

namespace {

// The expected answer in reaches serves both canBeTapped and simulateTap, which must agree. The
// name is put in the trace so that a failure tells which row it came from.
struct TapRow {
    const char* name;
    std::function<void(UIView& cover)> arrange;  // the view lying over the button's centre
    bool reaches;
};

TEST(TouchTest, AViewInFrontThatTakesTouchesBlocksTheButtonBehindIt) {
    // The button's centre is at (100, 60) in root. The cover spans 200 by 200 and lies over it,
    // except in the last row, where it shrinks to 0 to 40 and misses it.
    const TapRow rows[] = {
        {"a plain view in front blocks", [](UIView&) {}, false},
        {"a hidden one does not", [](UIView& v) { v.setHidden(true); }, true},
        {"one that refuses touches does not", [](UIView& v) { v.setUserInteractionEnabled(false); }, true},
        {"a transparent one does not", [](UIView& v) { v.setAlpha(0); }, true},
        {"one that lies beside the centre does not", [](UIView& v) { v.setFrame({0, 0, 40, 40}); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto root = UIView::make({0, 0, 200, 200});
        auto button = UIButton::make(UIButtonType::custom, {50, 50, 100, 40});
        int taps = 0;
        button->addAction(UIControlEvent::touchUpInside, [&](const auto&) { ++taps; });
        root->addSubview(button);
        auto cover = UIView::make({0, 0, 200, 200});
        // Added after the button, so it lies in front; the reverse order would leave the button
        // uncovered in every row.
        root->addSubview(cover);
        row.arrange(*cover);
        EXPECT_EQ(button->canBeTapped(), row.reaches);
        EXPECT_EQ(taps, 0) << "asking sends nothing";
        EXPECT_EQ(button->simulateTap(), row.reaches);
        EXPECT_EQ(taps, row.reaches ? 1 : 0);
    }
}

TEST(TouchTest, LabelsAndImageViewsLetTouchesThroughAndNestedCoordinatesCount) {
    auto root = UIView::make({0, 0, 300, 300});
    auto panel = UIView::make({100, 100, 150, 150});
    root->addSubview(panel);
    auto button = UIButton::make(UIButtonType::custom, {10, 10, 60, 30});
    panel->addSubview(button);
    // This label and the image view after it span the whole root in front of the panel. A plain
    // view in their place would block the tap, but these two kinds do not take touches by default.
    root->addSubview(UILabel::make({0, 0, 300, 300}));
    root->addSubview(UIImageView::make({0, 0, 300, 300}));
    EXPECT_TRUE(button->simulateTap());

    EXPECT_EQ(root->hitTest({140, 125}), button);  // (110 + 30, 110 + 15), inside the button
    // In the panel's coordinates this is (5, 5), short of the button, which starts at 10, so the
    // panel itself is hit.
    EXPECT_EQ(root->hitTest({105, 105}), panel);
    EXPECT_EQ(root->hitTest({50, 50}), root);
    // Lies outside root's width of 300, so not even root answers.
    EXPECT_EQ(root->hitTest({350, 10}), nullptr);

    // Hiding an ancestor is enough: the button's own hidden flag stays unset, yet the tap no
    // longer reaches it.
    panel->setHidden(true);
    EXPECT_FALSE(button->simulateTap());
}

// A 20 x 20 image: an opaque black square of 10 points in the middle, clear around it.
graphics::UIImageRef squareGlyph() {
    // The square covers 5 to 15 both ways, so a sample at the centre hits it and one at (1, 1)
    // misses it. No rendering mode is set, which leaves the choice between tint and own colours to
    // the button's type.
    cv::Mat pixels(20, 20, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    pixels(cv::Rect(5, 5, 10, 10)).setTo(cv::Scalar(0, 0, 0, 255));
    return graphics::UIImage::make(pixels);
}

// Renders afresh on each call, so a tint changed just before shows in the result. The matrix takes
// the row first, hence height before width.
cv::Vec4b centre(UIView& view) {
    auto image = ViewRenderer::renderImage(view);
    return image->bitmap().at<cv::Vec4b>(image->pixelHeight() / 2, image->pixelWidth() / 2);
}

TEST(TintTest, ASystemButtonDrawsItsImageInItsTintAndFollowsTintChanges) {
    auto root = UIView::make({0, 0, 20, 20});
    root->setBackgroundColor(UIColor::white());
    auto button = UIButton::make(UIButtonType::system, {0, 0, 20, 20});
    button->setImage(squareGlyph(), UIControlState::normal);
    button->setTintColor(UIColor::rgb255(42, 62, 80));
    root->addSubview(button);
    root->layoutIfNeeded();
    // The tint (42, 62, 80) appears reversed because the pixel is stored blue first.
    EXPECT_EQ(centre(*root), cv::Vec4b(80, 62, 42, 255));
    // The corners of the glyph stay clear.
    EXPECT_EQ(ViewRenderer::renderImage(*root)->bitmap().at<cv::Vec4b>(1, 1), cv::Vec4b(255, 255, 255, 255));

    button->setTintColor(UIColor::red());
    EXPECT_EQ(centre(*root), cv::Vec4b(0, 0, 255, 255));

    // A tint set on an ancestor reaches a button without its own.
    button->setTintColor(std::nullopt);
    root->setTintColor(UIColor::green());
    EXPECT_EQ(centre(*root), cv::Vec4b(0, 255, 0, 255));

    // Disabled: the tint dimmed, as the title is; white on white vanishes.
    root->setTintColor(UIColor::white());
    button->setEnabled(false);
    EXPECT_EQ(centre(*root), cv::Vec4b(255, 255, 255, 255));
    // The button is still disabled here. Black at 35 % over white gives 0.65 * 255, about 166,
    // which lies between the two limits.
    root->setTintColor(UIColor::black());
    const auto dimmed = centre(*root);
    EXPECT_GT(dimmed[0], 150);
    EXPECT_LT(dimmed[0], 180);  // 35 % black over white
}

TEST(TintTest, ACustomButtonTintsOnlyTemplateImages) {
    auto button = UIButton::make(UIButtonType::custom, {0, 0, 20, 20});
    button->setTintColor(UIColor::blue());
    button->setImage(squareGlyph(), UIControlState::normal);
    button->layoutIfNeeded();
    // The blue tint is ignored: in a custom button an image without a rendering mode keeps its own
    // black.
    EXPECT_EQ(centre(*button), cv::Vec4b(0, 0, 0, 255));

    // Setting an image for the same state replaces the earlier one, and the template mode makes
    // its opaque part take the blue tint.
    button->setImage(squareGlyph()->withRenderingMode(graphics::UIImageRenderingMode::alwaysTemplate),
                     UIControlState::normal);
    EXPECT_EQ(centre(*button), cv::Vec4b(255, 0, 0, 255));

    // Always original wins even in a system button.
    auto system = UIButton::make(UIButtonType::system, {0, 0, 20, 20});
    system->setTintColor(UIColor::blue());
    system->setImage(squareGlyph()->withRenderingMode(graphics::UIImageRenderingMode::alwaysOriginal),
                     UIControlState::normal);
    system->layoutIfNeeded();
    // Without the explicit mode a system button would have drawn this square blue, as the test
    // before the last shows for other tints.
    EXPECT_EQ(centre(*system), cv::Vec4b(0, 0, 0, 255));
}

}  // namespace
