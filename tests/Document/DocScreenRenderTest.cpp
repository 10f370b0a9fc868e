// Each document screen rendered to PNG on a phone-sized window, for a card, a
// passport and an A4 page, with checks of what must be where.
#include <gtest/gtest.h>

#include "Document/DocScreenFixture.h"
#include "UI/PortholeView.h"
#include "graphics/Canvas.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "uikit/ViewRenderer.h"

namespace {

using kavori::KavoriParams;

// Puts a document screen up through the fixture's host, writes the window to a PNG for the eye,
// then samples a second rendering for what can be checked by number. Capture screens get a drawn
// document from the scripted back camera, so its scene is set before start(). Review screens get
// one as a saved file handed to the camera's completion handler. The loops dismiss and settle
// after a pass, so the next start() doesn't meet the previous screen.
class DocScreenRenderTest : public kavori::testing::DocScreenFixture {
protected:
    void SetUp() override {
        DocScreenFixture::SetUp();
        initialize();
    }
    // A picture of a document filling the frame: a pale page with a photo box and
    // lines of text, width x height points at 2 pixels each.
    static graphics::UIImageRef documentPicture(double width, double height) {
        // At 2 pixels a point, filmDocument asks for a picture 405 points wide and gets the 810
        // pixels it draws, so the document lands on the table unscaled.
        auto canvas = graphics::Canvas::make({width, height}, graphics::Canvas::Opacity::opaque, 2);
        canvas->fill(graphics::CGRect{0, 0, width, height}, graphics::UIColor::rgb255(231, 238, 244));
        canvas->fill(graphics::CGRect{0, 0, width, height * 0.14}, graphics::UIColor::rgb255(42, 62, 80));
        const bool page = height > width;
        const graphics::CGRect photo = page ? graphics::CGRect{width * 0.08, height * 0.2, width * 0.3, width * 0.38}
                                            : graphics::CGRect{width * 0.06, height * 0.24, width * 0.28, height * 0.62};
        canvas->fill(photo, graphics::UIColor::rgb255(160, 176, 190));
        const double left = photo.maxX() + width * 0.06;
        // Lines begin beside the photo box: on a landscape picture at 0.34 + 0.06 = 0.4 of the
        // width, with lengths cycling through 0.52, 0.44 and 0.36 of it. On a page, lines below
        // the box start at 0.08, and the last of the 18 stands at 0.24 + 17 x 0.04 = 0.92 of the
        // height.
        for (int line = 0; line < (page ? 18 : 5); ++line) {
            const double y = height * 0.24 + line * (page ? height * 0.04 : height * 0.12);
            const double x = page && y > photo.maxY() ? width * 0.08 : left;
            canvas->fill(graphics::CGRect{x, y, width * 0.92 - x - (line % 3) * width * 0.08, height * 0.018 + 2},
                         graphics::UIColor::rgb255(90, 104, 118));
        }
        return canvas->makeImage();
    }

    // The back camera films a document of that aspect lying on a dark table, as wide as
    // three quarters of the picture.
    void filmDocument(double ratio) {
        auto table = graphics::Canvas::make({1080, 1920}, graphics::Canvas::Opacity::opaque, 1);
        table->fill(graphics::CGRect{0, 0, 1080, 1920}, graphics::UIColor::rgb255(92, 70, 52));
        // The ratio is height over width. Margins of 135 pixels centre the 810 in 1080, and the
        // document's middle lies at row 900, 60 above the table's.
        const double width = 810, height = width * ratio;
        table->draw(*documentPicture(width / 2, height / 2), graphics::CGRect{135, 900 - height / 2, width, height});
        backend->setScene(avfoundation::AVCaptureDevicePosition::back, {table->takeImage(), {}});
    }

    // Gives an empty string when the picture can't be encoded.
    std::string savedDocument(double width, double height) const {
        auto jpeg = imageio::JPEGCodec::encode(*documentPicture(width, height), 0.9);
        return jpeg ? kavori::GlobalMethods::shared().saveImage(*jpeg, std::nullopt) : std::string();
    }

    void write(const std::string& name) {
        const auto out = std::filesystem::path(KAVORI_TEST_OUTPUT_DIR) / (name + ".png");
        EXPECT_TRUE(uikit::ViewRenderer::writePNG(*window, out, 2)) << out;
    }
};

TEST_F(DocScreenRenderTest, CaptureScreenForEachDocumentShape) {
    const std::pair<KavoriParams::DocumentType, const char*> shapes[] = {
        {KavoriParams::DocumentType::card, "DocCaptureCard"},
        {KavoriParams::DocumentType::passport, "DocCapturePassport"},
        {KavoriParams::DocumentType::a4, "DocCaptureA4"}};
    for (const auto& [type, name] : shapes) {
        // The type must be set before filmDocument is called, since the filmed document takes its
        // shape from this config.
        config = std::make_shared<kavori::LMDocConfig>();
        config->setDocumentType(type);
        config->setShouldShowFlashButton(true);
        filmDocument(config->getAspectRatio());
        start();
        auto screen = capture();
        ASSERT_TRUE(screen) << name;
        write(name);
        // The preview shows through the hole; above it the same camera picture is dimmed.
        auto image = uikit::ViewRenderer::renderImage(*window, 1);
        const graphics::CGRect cv = screen->centerView.lock()->frame();
        auto brightness = [&](double x, double y, double w, double h) {
            // Alpha, the fourth channel, stays out of the mean. The rendering has one pixel a
            // point, so frame coordinates serve as bitmap coordinates.
            const cv::Scalar m = cv::mean(image->bitmap()(cv::Rect(int(x), int(y), int(w), int(h))));
            return (m[0] + m[1] + m[2]) / 3;
        };
        const double hole = brightness(cv.minX() + 30, cv.minY() + 30, cv.width() - 60, cv.height() - 60);
        const double above = brightness(0, 100, 375, 20);
        EXPECT_GT(hole, 3 * above) << name << ": hole " << hole << ", dimmed " << above;
        host->dismiss(false);
        settle();
    }
}

TEST_F(DocScreenRenderTest, ReviewScreenForACardAndAnA4Page) {
    config->setShouldShowReviewPage(true);
    const struct {
        KavoriParams::DocumentType type;
        bool padding;
        const char* name;
    } shapes[] = {{KavoriParams::DocumentType::card, false, "DocReviewCard"},
                  {KavoriParams::DocumentType::card, true, "DocReviewCardPadded"},
                  {KavoriParams::DocumentType::a4, false, "DocReviewA4"}};
    for (const auto& shape : shapes) {
        config->setDocumentType(shape.type);
        config->setShouldAddPadding(shape.padding);
        start();
        auto screen = capture();
        ASSERT_TRUE(screen);
        const auto* cam = screen->lmDocCamera.lock().get();
        const std::string path = savedDocument(cam->middleViewWidth, cam->middleViewHeight);
        // Calling the handler with a result and no error brings up the review without a picture
        // being taken.
        screen->lmDocCamera.lock()->completionHandler(std::nullopt, imageResult(path));
        settle();
        auto review = top<kavori::LMDocReviewViewController>();
        ASSERT_TRUE(review) << shape.name;
        write(shape.name);
        // The rim of the frame circles the picture's hole: white on the hole's top edge.
        auto image = uikit::ViewRenderer::renderImage(*window, 1);
        const graphics::CGRect frame = review->view()->viewWithIdentifier("frame")->frame();
        // at() takes the row first. The drawn document's top band has no channel above 80, so that
        // band showing in place of the rim would fail the check.
        const auto rim = image->bitmap().at<cv::Vec4b>(int(frame.minY() + 20), int(frame.midX()));
        EXPECT_GT(rim[0], 200) << shape.name;
        host->dismiss(false);
        settle();
    }
}

TEST_F(DocScreenRenderTest, InstructionsScreen) {
    config->setShouldShowInstructionsPage(true);
    start();
    // Stops before the write if another screen is up, so no picture of it is filed under this
    // name.
    ASSERT_TRUE(top<kavori::LMDocInstructionsViewController>());
    write("DocInstructions");
}

}  // namespace
