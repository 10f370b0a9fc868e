// The two face screens drawn as a user sees them on a phone-sized window, written as
// PNGs beside the test binary and checked at named places.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "Face/FaceScene.h"
#include "Face/FaceScreenFixture.h"
#include "Face/LMFrCameraFace.h"
#include "UI/LMInstructionsProceedButton.h"
#include "UI/PortholeView.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UILabel.h"
#include "uikit/UIButton.h"
#include "uikit/ViewRenderer.h"

namespace {

using kavori::KavoriParams;

// Renders the window at scale 2 and reads single pixels back. Positions stay in layout points,
// taken by converting a view's bounds to window coordinates; at() doubles them, so the scale in
// render() and the factor in at() must change together.
class FaceScreenRenderTest : public kavori::testing::FaceScreenFixture {
protected:
    void SetUp() override {
        FaceScreenFixture::SetUp();
        initialize();
    }

    graphics::UIImageRef render(const std::string& name) {
        // Layout has to be settled before drawing, or the picture and the frames the tests read
        // afterwards could disagree.
        window->layoutIfNeeded();
        const auto out = std::filesystem::path(KAVORI_TEST_OUTPUT_DIR) / (name + ".png");
        EXPECT_TRUE(uikit::ViewRenderer::writePNG(*window, out, 2));
        // The returned image is rendered anew rather than read from the PNG, so a failed write
        // fails its own check and the pixel checks still run.
        return uikit::ViewRenderer::renderImage(*window, 2);
    }

    // B, G, R, A at a point of a scale-2 rendering.
    static cv::Vec4b at(const graphics::UIImage& image, double x, double y) {
        // The matrix takes row before column, hence y first. The cast drops fractions: the point
        // (10.3, 4) reads row 8, column 20.
        return image.bitmap().at<cv::Vec4b>(int(y * 2), int(x * 2));
    }
    static cv::Vec4b bgra(const graphics::UIColor& c) {
        // Adding 0.5 before the truncating cast rounds to nearest, so a component that comes back
        // as 41.9999 gives 42 and not 41. Alpha is fixed at 255, which suits opaque colours.
        return {std::uint8_t(c.blueComponent() * 255 + 0.5), std::uint8_t(c.greenComponent() * 255 + 0.5),
                std::uint8_t(c.redComponent() * 255 + 0.5), 255};
    }
    // Compares channel by channel, alpha included: with a tolerance of 6, 80 matches 86 but not
    // 87.
    static bool near(cv::Vec4b a, cv::Vec4b b, int tolerance = 6) {
        for (int i = 0; i < 4; ++i) {
            if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
        }
        return true;
    }
};

TEST_F(FaceScreenRenderTest, TheCaptureScreenGuidingAndProcessing) {
    auto config = std::make_shared<kavori::LMFaceConfig>();
    config->setLivenessMode(KavoriParams::LivenessMode::textureLiveness);
    start(config);
    auto screen = faceScreen();
    ASSERT_TRUE(screen);
    frames();
    // Set by hand after the frames, so that this is the latest feedback when the picture is drawn:
    // a face in place, not too big, phone upright.
    screen->isFaceDetected(true, false, true);
    auto image = render("FaceCaptureScreen");
    ASSERT_TRUE(image);
    // The preview is cut to a circle; the overlay's box is rounded and its spinner smaller on a phone.
    auto camera = screen->lmfrCamera.lock();
    EXPECT_EQ(camera->layer()->cornerRadius, camera->frame().width() / 2);
    EXPECT_EQ(screen->activityView.lock()->layer()->cornerRadius, 5);
    EXPECT_EQ(screen->activityIndicator.lock()->transform(), uikit::CGAffineTransform::makeScale(0.8, 0.8));
    // 750 pixels at scale 2 are a window 375 points wide.
    EXPECT_EQ(image->pixelWidth(), 750);

    const auto white = cv::Vec4b(255, 255, 255, 255);
    auto porthole = screen->centerView.lock();
    const auto hole = porthole->convertRect(porthole->bounds(), nullptr);
    // The band around the hole is white, the rim green on the hole's edge at the top.
    EXPECT_EQ(at(*image, hole.minX() + 4, hole.minY() + 4), white);
    EXPECT_TRUE(near(at(*image, hole.midX(), hole.minY() + porthole->inset), bgra(screen->jadeGreen)))
        << at(*image, hole.midX(), hole.minY() + porthole->inset);
    // The capture button's picture in the camera-button tint; the switch, without a
    // switch button, white on white.
    auto capture = screen->captureButton.lock();
    const auto c = capture->convertRect(capture->bounds(), nullptr);
    EXPECT_TRUE(near(at(*image, c.midX(), c.midY()), bgra(graphics::UIColor::rgb255(42, 62, 80))))
        << at(*image, c.midX(), c.midY());
    auto switchButton = screen->cameraSwitchButton.lock();
    const auto s = switchButton->convertRect(switchButton->bounds(), nullptr);
    EXPECT_EQ(at(*image, s.midX(), s.midY()), white);

    screen->showActivity(true);
    auto processing = render("FaceCaptureScreenProcessing");
    // The backdrop dims the white band; the box in the middle stays white.
    const auto dimmed = at(*processing, hole.minX() + 4, hole.minY() + 4);
    // The band was 255 before, so a blue value under 180 means it lost more than a quarter of its
    // brightness.
    EXPECT_LT(dimmed[0], 180);
    auto box = screen->activityView.lock();
    const auto b = box->convertRect(box->bounds(), nullptr);
    // Six points in from both edges clears the corner rounding of 5, so the sample falls on the
    // box itself.
    EXPECT_EQ(at(*processing, b.minX() + 6, b.maxY() - 6), white);
}

TEST_F(FaceScreenRenderTest, TheCaptureScreenWithTheSwitchOnTheBackCamera) {
    auto config = std::make_shared<kavori::LMFaceConfig>();
    config->setShouldShowCameraSwitchButton(true);
    config->setShouldUseBackCamera(true);
    start(config);
    auto screen = faceScreen();
    ASSERT_TRUE(screen);
    frames();
    screen->isFaceDetected(true, true, true);
    auto image = render("FaceCaptureScreenBackCamera");
    auto switchButton = screen->cameraSwitchButton.lock();
    const auto s = switchButton->convertRect(switchButton->bounds(), nullptr);
    // Somewhere in the switch's picture the dark blue tint shows.
    bool tinted = false;
    for (double y = s.minY(); y < s.maxY(); y += 1) {
        tinted = tinted || near(at(*image, s.midX() - 10, y), bgra(graphics::UIColor::rgb255(42, 62, 80)), 10);
    }
    EXPECT_TRUE(tinted);
}

TEST_F(FaceScreenRenderTest, BothScenesConnectEveryOutletAndAction) {
    auto face = kavori::instantiateFrameworkScene<kavori::LMFaceViewController>("LMFaceViewController");
    ASSERT_TRUE(face.hasValue()) << face.error().localizedDescription();
    auto& s = *face.value();
    // Outlets are weak pointers, so a successful lock shows both that the outlet was connected and
    // that something in the scene keeps its view alive.
    EXPECT_TRUE(s.activityBackground.lock() && s.activityView.lock() && s.lmfrCamera.lock() && s.titleLabel.lock() &&
                s.captureButton.lock() && s.descriptionLabel.lock() && s.processingLabel.lock() &&
                s.activityIndicator.lock() && s.cameraSwitchButton.lock() && s.centerView.lock());
    // A missing control gives an empty list, which fails the comparison instead of dereferencing
    // null.
    const auto wired = [](const std::shared_ptr<uikit::UIControl>& control) {
        return control ? control->actionsForEvent(uikit::UIControlEvent::touchUpInside) : std::vector<std::string>{};
    };
    EXPECT_EQ(wired(s.captureButton.lock()), std::vector<std::string>{"captureTappedWithSender:"});
    EXPECT_EQ(wired(s.cameraSwitchButton.lock()), std::vector<std::string>{"switchCameraTapped:"});
    // The close button is looked up by its identifier; if it is absent or no control, the cast
    // gives null and wired() copes with it.
    auto close = std::dynamic_pointer_cast<uikit::UIControl>(s.view()->viewWithIdentifier("close"));
    EXPECT_EQ(wired(close), std::vector<std::string>{"closeTapped:"});
    EXPECT_TRUE(s.centerView.lock()->isCircle);

    auto tips = kavori::instantiateFrameworkScene<kavori::LMFaceInstructionsViewController>(
        "LMFaceInstructionsViewController");
    ASSERT_TRUE(tips.hasValue()) << tips.error().localizedDescription();
    auto& t = *tips.value();
    EXPECT_TRUE(t.titleLabel.lock() && t.topTip1.lock() && t.topTip2.lock() && t.brightLightTip.lock() &&
                t.noGlassesTip.lock() && t.noHatTip.lock() && t.proceedButton.lock());
    EXPECT_EQ(wired(t.proceedButton.lock()), std::vector<std::string>{"takeSelfieTapped:"});
}

TEST_F(FaceScreenRenderTest, TheInstructionsScreen) {
    auto config = std::make_shared<kavori::LMFaceConfig>();
    config->setShouldShowInstructionsPage(true);
    start(config);
    auto tips = std::dynamic_pointer_cast<kavori::LMFaceInstructionsViewController>(window->topViewController());
    ASSERT_TRUE(tips);
    auto image = render("FaceInstructionsScreen");
    auto button = tips->proceedButton.lock();
    const auto p = button->convertRect(button->bounds(), nullptr);
    // The bitmap is ordered blue, green, red, so RGB 42, 62, 80 reads as 80, 62, 42. The sample
    // sits near the left edge to stay clear of the button's title.
    EXPECT_EQ(at(*image, p.minX() + 8, p.midY()), cv::Vec4b(80, 62, 42, 255));

    // The title and the five tips are its only texts besides the button's: none that no
    // key could replace.
    std::set<std::shared_ptr<uikit::UIView>> labels;
    // A std::function because the lambda calls itself. It returns at a button without descending,
    // which leaves out the button's own title label; a hidden label is not collected, but its
    // subviews are still visited.
    std::function<void(const std::shared_ptr<uikit::UIView>&)> collect = [&](const auto& view) {
        if (std::dynamic_pointer_cast<uikit::UIButton>(view)) return;
        if (std::dynamic_pointer_cast<uikit::UILabel>(view) && !view->isHidden()) labels.insert(view);
        for (const auto& sub : view->subviews()) collect(sub);
    };
    collect(tips->view());
    // An unconnected outlet would put a null in this set, which the collected labels cannot
    // contain, so the comparison fails for missing outlets as well as for extra texts.
    const std::set<std::shared_ptr<uikit::UIView>> outlets{
        tips->titleLabel.lock(),     tips->topTip1.lock(),      tips->topTip2.lock(),
        tips->brightLightTip.lock(), tips->noGlassesTip.lock(), tips->noHatTip.lock()};
    EXPECT_EQ(labels, outlets);
}

}  // namespace
