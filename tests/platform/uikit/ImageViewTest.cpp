/*
 * Follows images from files in a temporary bundle to the views that show them. Names are resolved
 * through the bundle, either directly or while a storyboard scene is instantiated, and the
 * resulting images are checked on the image view, on a button or in rendered pixels. Frame
 * animation depends on the main run loop, which the test advances itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "foundation/RunLoop.h"
#include "support/TempDir.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageNamed.h"
#include "uikit/UIImageView.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIViewController.h"
#include "uikit/ViewRenderer.h"

using namespace uikit;

namespace {

// Gives every test its own folder. The bundle is built from the folder's path, and members are
// initialised in declaration order, so dir must stay declared before bundle.
struct ImageViewTest : ::testing::Test {
    kavori::testing::TempDir dir;
    foundation::Bundle bundle{dir.path()};

    // Writes a square of one colour, given in blue, green, red order. Three channels mean the file
    // carries no alpha.
    void writeImage(const std::string& file, cv::Scalar bgr, int size = 4) {
        cv::imwrite((dir.path() / file).string(), cv::Mat(size, size, CV_8UC3, bgr));
    }
};

TEST_F(ImageViewTest, ImagesAreFoundByNameWithTheScaleOfTheirSuffix) {
    writeImage("torchOn@2x.png", {0, 0, 255}, 8);
    writeImage("torchOff.png", {255, 0, 0});
    auto on = UIImageNamed("torchOn", bundle);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->scale(), 2);
    // 8 pixels at scale 2 make 4 points; the suffix belongs to the file, not to the name asked
    // for.
    EXPECT_EQ(on->size(), (graphics::CGSize{4, 4}));
    // The file has three channels, so loading adds the fourth.
    EXPECT_EQ(on->bitmap().channels(), 4);
    ASSERT_TRUE(UIImageNamed("torchOff", bundle));
    EXPECT_EQ(UIImageNamed("torchOff", bundle)->scale(), 1);
    EXPECT_FALSE(UIImageNamed("missing", bundle));
    EXPECT_FALSE(UIImageNamed("", bundle));
}

TEST_F(ImageViewTest, AnimatedImagesShowTheirFramesInTurnOverTheDuration) {
    writeImage("lookLeft-1.png", {0, 0, 255});
    writeImage("lookLeft-2.png", {0, 255, 0});
    auto first = UIImageNamed("lookLeft-1", bundle), second = UIImageNamed("lookLeft-2", bundle);
    auto avatar = UIImageView::make({0, 0, 4, 4});
    // The duration is for the whole round, so two frames get 0.5 s each: 0.6 s falls in the
    // second, and 1.1 s is 0.1 s into the next round.
    avatar->setAnimatedImage({first, second}, 1.0);
    EXPECT_TRUE(avatar->isAnimating());
    EXPECT_EQ(avatar->displayedImage(), first);
    foundation::RunLoop::main().advance(foundation::seconds(0.6));
    EXPECT_EQ(avatar->displayedImage(), second);
    foundation::RunLoop::main().advance(foundation::seconds(0.5));
    EXPECT_EQ(avatar->displayedImage(), first);  // round again
    avatar->stopAnimating();
    avatar->setImage(second);
    EXPECT_EQ(avatar->displayedImage(), second);
    auto drawn = ViewRenderer::renderImage(*avatar);
    // Green as written to the file, with full alpha for an image that had none.
    EXPECT_EQ(drawn->bitmap().at<cv::Vec4b>(2, 2), cv::Vec4b(0, 255, 0, 255));
}

TEST_F(ImageViewTest, StoryboardImagesComeFromItsBundleAndAMissingOneFailsTheScene) {
    writeImage("lookStraight.png", {0, 0, 255});
    writeImage("torchOff.png", {255, 0, 0});
    // Each call overwrites the same storyboard file. The stream is a temporary, so it is flushed
    // and closed at the end of its statement, before load reads the file.
    auto write = [&](const std::string& name) {
        std::ofstream(dir.path() / "Images.storyboard.json")
            << R"({"scenes": [{"identifier": "S", "class": "UIViewController", "view": {"id": "root", "class": "UIView",
                 "subviews": [{"id": "avatar", "class": "UIImageView", "properties": {"image": ")"
            << name << R"(", "contentMode": "scaleAspectFit"}},
                              {"id": "torch", "class": "UIButton", "properties": {"image": "torchOff"}}]}}]})";
        auto sb = UIStoryboard::load("Images", std::make_shared<foundation::Bundle>(dir.path()));
        return sb.value()->instantiateViewController("S");
    };
    auto good = write("lookStraight");
    ASSERT_TRUE(good.hasValue()) << good.error().localizedDescription();
    auto root = good.value()->view();
    auto avatar = std::dynamic_pointer_cast<UIImageView>(root->viewWithIdentifier("avatar"));
    // The cast gives null both for an unknown identifier and for a view of another class, so this
    // guards the lines after it against either.
    ASSERT_TRUE(avatar && avatar->image());
    EXPECT_EQ(avatar->contentMode(), UIViewContentMode::scaleAspectFit);
    auto torch = std::dynamic_pointer_cast<UIButton>(root->viewWithIdentifier("torch"));
    ASSERT_TRUE(torch && torch->image(UIControlState::normal));

    // No file has this name. The error comes from instantiating the scene, not from loading the
    // storyboard, and it must quote the name so that the broken entry can be found.
    auto bad = write("sadGuy");
    ASSERT_FALSE(bad.hasValue());
    EXPECT_NE(bad.error().localizedDescription().find("'sadGuy'"), std::string::npos)
        << bad.error().localizedDescription();
}

}  // namespace
