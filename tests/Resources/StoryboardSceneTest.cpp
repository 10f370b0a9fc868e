/*
 * Loads the framework's own storyboard, checks that each scene in it can be instantiated, then
 * draws one of them and examines the picture. Both tests get the storyboard through the same
 * helper and stop if it returns null. The drawing test puts the scene in a visible window before
 * it reads frames, lets the ring run for a while, and renders at scale 2, so positions in points
 * are doubled to find pixels.
 */
#include <gtest/gtest.h>

#include "Core/KavoriSDK.h"
#include "External/Tempiro.h"
#include "UI/LMTitleLabel.h"
#include "UI/PortholeView.h"
#include "foundation/RunLoop.h"
#include "graphics/UIImage.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"
#include "uikit/ViewRenderer.h"

namespace {

std::shared_ptr<uikit::UIStoryboard> preview() {
    auto sb = uikit::UIStoryboard::load(kavori::KavoriSDK::StoryBoardName(), kavori::KavoriSDK::frameworkBundle());
    // An EXPECT, because gtest's ASSERT macros only work in functions returning void; callers
    // assert on the returned pointer instead. The streamed error is evaluated only on failure, so
    // error() is not called on a good result.
    EXPECT_TRUE(sb.hasValue()) << sb.error().localizedDescription();
    return sb.hasValue() ? sb.value() : nullptr;
}

TEST(StoryboardSceneTest, EverySceneOfTheFrameworkStoryboardLoads) {
    auto sb = preview();
    ASSERT_TRUE(sb);
    // Without this an empty storyboard would pass, as the loop would check nothing.
    ASSERT_FALSE(sb->sceneIdentifiers().empty());
    for (const auto& id : sb->sceneIdentifiers()) {
        auto vc = sb->instantiateViewController(id);
        EXPECT_TRUE(vc.hasValue()) << id << ": " << (vc.hasValue() ? "" : vc.error().localizedDescription());
    }
}

TEST(StoryboardSceneTest, TheSampleSceneLaysOutAndRenders) {
    auto sb = preview();
    ASSERT_TRUE(sb);
    auto made = sb->instantiateViewController("KavoriSampleScene");
    ASSERT_TRUE(made.hasValue()) << made.error().localizedDescription();
    auto screen = made.value();
    auto window = uikit::UIWindow::make();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();

    auto root = screen->view();
    auto porthole = std::dynamic_pointer_cast<kavori::PortholeView>(root->viewWithIdentifier("porthole"));
    auto ring = std::dynamic_pointer_cast<kavori::Tempiro>(root->viewWithIdentifier("ring"));
    auto title = std::dynamic_pointer_cast<kavori::LMTitleLabel>(root->viewWithIdentifier("title"));
    ASSERT_TRUE(porthole && ring && title);
    EXPECT_EQ(title->frame(), graphics::CGRect(20, 48, 335, 32));
    // 0.625 * 375 + 40 is 274.375, so the porthole runs from y 104 to 378.375.
    EXPECT_EQ(porthole->frame(), graphics::CGRect(0, 104, 375, 0.625 * 375 + 40));
    EXPECT_EQ(ring->frame().size, (graphics::CGSize{80, 80}));
    // The ring's centre is 60 points left of the window's middle: 187.5 - 60 = 127.5.
    EXPECT_EQ(ring->frame().midX(), 375 / 2.0 - 60);

    ring->start(10, 1.0);
    foundation::RunLoop::main().advance(foundation::seconds(3.5));
    auto image = uikit::ViewRenderer::renderImage(*window, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 750);
    // Takes points and reads B, G, R, A. The matrix is indexed by row first, hence y before x, and
    // x 24.5 becomes column 49.
    auto px = [&](double x, double y) { return image->bitmap().at<cv::Vec4b>(int(y * 2), int(x * 2)); };
    // The porthole's band dims the background; its hole shows it unchanged.
    const auto background = px(5, 20);
    const auto band = px(5, 104 + 5);
    const auto hole = px(187, 104 + 100);
    EXPECT_EQ(hole, background);
    EXPECT_LT(band[2], background[2]);
    // The retake button: white fill with the dark-blue 2-point border.
    EXPECT_EQ(px(30, 812 - 48 - 24), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(px(24.5, 812 - 48 - 24), cv::Vec4b(80, 62, 42, 255));

    const auto out = std::filesystem::path(KAVORI_TEST_OUTPUT_DIR) / "KavoriSampleScene.png";
    EXPECT_TRUE(uikit::ViewRenderer::writePNG(*window, out, 2));
    EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
