/*
 * Renders a view holding a preview layer and compares pixels and converted rectangles with values
 * worked out by hand. The fixture joins a scripted camera, a session and the layer in a 200 x 400
 * view; a picture appears only after time is advanced. The first two tests look at drawn pixels,
 * for the mirroring of the front camera and for a face that must be drawn where it is reported.
 * The last checks the layer's geometry without drawing anything.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CameraTestSupport.h"
#include "avfoundation/AVCaptureMetadataOutput.h"
#include "avfoundation/AVCaptureVideoPreviewLayer.h"
#include "foundation/RunLoop.h"
#include "uikit/UIView.h"
#include "uikit/ViewRenderer.h"

using namespace avfoundation;
using kavori::testing::CameraTest;
using kavori::testing::rectsNear;

namespace {

// Fixture whose previewView returns the view and hands the session and layer back through its
// reference parameters. The session is already running on return, but no frame has been advanced
// yet.
class PreviewLayerTest : public CameraTest {
protected:
    // A 200 x 400 view showing the camera at that position.
    std::shared_ptr<uikit::UIView> previewView(AVCaptureDevicePosition position, AVCaptureSessionRef& session,
                                               AVCaptureVideoPreviewLayerRef& layer) {
        session = AVCaptureSession::make();
        session->setSessionPreset(AVCaptureSessionPreset1280x720);
        auto input = AVCaptureDeviceInput::deviceInputWithDevice(device(position));
        EXPECT_TRUE(input.hasValue());
        if (input.hasValue()) session->addInput(input.value());
        auto view = std::make_shared<uikit::UIView>(graphics::CGRect{0, 0, 200, 400});
        view->setBackgroundColor(graphics::UIColor::black());
        layer = AVCaptureVideoPreviewLayer::layerWithSession(session);
        layer->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
        // The layer covers the whole view and the view's origin is (0, 0), so layer coordinates
        // are also view coordinates in the tests.
        layer->setFrame(view->bounds());
        view->layer()->addSublayer(layer);
        session->startRunning();
        return view;
    }
};

// The upright picture: its left half red, its right half green, with a white band
// across the top.
graphics::UIImageRef halvesPicture() {
    // Mat takes rows before columns, so this is 720 wide and 1280 high, in blue, green, red, alpha
    // order. The band is painted last and covers the top 100 rows of both halves.
    cv::Mat pixels(1280, 720, CV_8UC4, cv::Scalar(0, 200, 0, 255));
    pixels(cv::Rect(0, 0, 360, 1280)).setTo(cv::Scalar(0, 0, 220, 255));
    pixels(cv::Rect(0, 0, 720, 100)).setTo(cv::Scalar(255, 255, 255, 255));
    return graphics::UIImage::make(pixels);
}

// Takes x before y, while at() wants the row first, hence the swap.
cv::Vec4b pixelAt(const graphics::UIImage& image, int x, int y) { return image.bitmap().at<cv::Vec4b>(y, x); }
// The colour tests use thresholds instead of exact values, which leaves room for blending when the
// picture is scaled.
bool isRed(const cv::Vec4b& p) { return p[2] > 180 && p[1] < 60; }
bool isGreen(const cv::Vec4b& p) { return p[1] > 160 && p[2] < 60; }
bool isWhite(const cv::Vec4b& p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; }

TEST_F(PreviewLayerTest, ThePreviewDrawsTheLatestFrameUprightAndMirrorsOnlyTheFrontCamera) {
    for (const auto position : {AVCaptureDevicePosition::back, AVCaptureDevicePosition::front}) {
        const bool front = position == AVCaptureDevicePosition::front;
        SCOPED_TRACE(front ? "front" : "back");
        backend_->setScene(position, {halvesPicture(), {}});
        AVCaptureSessionRef session;
        AVCaptureVideoPreviewLayerRef layer;
        auto view = previewView(position, session, layer);

        // Taken before time is advanced, so the layer has nothing to draw. The black background
        // has no green, while the scene is red or green at this point's row.
        auto empty = uikit::ViewRenderer::renderImage(*view, 1);
        ASSERT_TRUE(empty);
        EXPECT_EQ(pixelAt(*empty, 100, 200)[1], 0) << "no frame yet: the background shows";

        advanceFrames(1);
        const auto png = std::filesystem::path(::testing::TempDir()) / (front ? "preview-front.png" : "preview-back.png");
        ASSERT_TRUE(uikit::ViewRenderer::writePNG(*view, png, 1));
        auto image = uikit::ViewRenderer::renderImage(*view, 1);
        ASSERT_TRUE(image);
        // Aspect-fill of 720 x 1280 into 200 x 400: 225 wide, 12.5 cut at each side.
        EXPECT_EQ(isRed(pixelAt(*image, 40, 300)), !front);
        // One view pixel covers 3.2 picture pixels. View x 40 is picture x (40 + 12.5) * 3.2 =
        // 168, in the red half, and x 160 is 552, in the green half; mirroring swaps the two. Row
        // 300 is picture row 960, far below the white band.
        EXPECT_EQ(isGreen(pixelAt(*image, 40, 300)), front);
        EXPECT_EQ(isGreen(pixelAt(*image, 160, 300)), !front);
        // Row 10 is picture row 32, inside the 100-row band; row 390 is picture row 1248, far
        // outside it. Mirroring must leave top and bottom alone.
        EXPECT_TRUE(isWhite(pixelAt(*image, 100, 10))) << "the top of the picture is at the top";
        EXPECT_FALSE(isWhite(pixelAt(*image, 100, 390)));
        session->stopRunning();
    }
}

// The cameras a host gets by default show a generated face in the middle of the
// picture, and report it where it is drawn.
TEST_F(PreviewLayerTest, TheDefaultSceneShowsOneFaceWhereItIsReported) {
    // Drops the fixture's scripted backend, so the session is built on the default cameras.
    CaptureBackends::reset();
    AVCaptureSessionRef session;
    AVCaptureVideoPreviewLayerRef layer;
    auto view = previewView(AVCaptureDevicePosition::front, session, layer);
    auto delegate = std::make_shared<kavori::testing::RecordingDelegate>();
    auto metadata = AVCaptureMetadataOutput::make();
    auto queue = foundation::DispatchQueue::serial("metadata objects queue");
    session->addOutput(metadata);
    metadata->setMetadataObjectsDelegate(delegate, queue);
    metadata->setMetadataObjectTypes({AVMetadataObjectTypeFace});
    foundation::RunLoop::main().advance(foundation::seconds(0.1));
    const auto calls = delegate->metadata();
    ASSERT_FALSE(calls.empty());
    ASSERT_EQ(calls.back().objects.size(), 1u);
    // Converts the newest report from sensor space to layer coordinates, mirrored as the front
    // preview is, so it can be compared with the drawn pixels.
    const auto face = layer->transformedMetadataObjectForMetadataObject(calls.back().objects[0])->bounds();

    const auto png = std::filesystem::path(::testing::TempDir()) / "preview-default.png";
    ASSERT_TRUE(uikit::ViewRenderer::writePNG(*view, png, 2));
    // Rendered at scale 1 so that one layer point is one pixel and the face's coordinates index
    // the bitmap directly. The PNG above is at scale 2 and would need them doubled.
    auto image = uikit::ViewRenderer::renderImage(*view, 1);
    ASSERT_TRUE(image);
    // Skin where the face is reported, background well outside it.
    const auto skin = [](const cv::Vec4b& p) { return p[2] > 200 && p[1] > 160 && p[0] > 130 && p[0] < 170; };
    // Samples three quarters of the way down the reported face. The two checks after it step 30
    // points below and 10 points left of the box, so a face drawn larger than reported fails too.
    EXPECT_TRUE(skin(pixelAt(*image, int(face.midX()), int(face.midY() + face.height() / 4))));
    EXPECT_FALSE(skin(pixelAt(*image, int(face.midX()), int(face.maxY() + 30))));
    EXPECT_FALSE(skin(pixelAt(*image, int(face.minX() - 10), int(face.midY()))));
    session->stopRunning();
}

TEST_F(PreviewLayerTest, TransformsHonourGravityAndOrientation) {
    AVCaptureSessionRef session;
    AVCaptureVideoPreviewLayerRef layer;
    // No frame is advanced in this test, so the conversions have to work before a picture has
    // arrived.
    auto view = previewView(AVCaptureDevicePosition::back, session, layer);
    const graphics::CGRect sensorWhole{0, 0, 1, 1};
    struct Case {
        const char* gravity;
        AVCaptureVideoOrientation orientation;
        graphics::CGRect shown;
    };
    // The expected rectangles are centred and may overhang the layer. Fit scales by 200 / 720,
    // giving height 1600 / 4.5 = 355.6 and top (400 - 355.6) / 2 = 22.2. Landscape fill scales by
    // 400 / 720, giving width 6400 / 9 = 711.1 and left 100 - 355.6 = -255.6.
    const Case cases[] = {
        // 720 x 1280 upright in 200 x 400: fill 225 x 400, fit 200 x 355.6, stretch.
        {AVLayerVideoGravityResizeAspectFill, AVCaptureVideoOrientation::portrait, {-12.5, 0, 225, 400}},
        {AVLayerVideoGravityResizeAspect, AVCaptureVideoOrientation::portrait, {0, 200 - 800.0 / 4.5, 200, 1600.0 / 4.5}},
        {AVLayerVideoGravityResize, AVCaptureVideoOrientation::portrait, {0, 0, 200, 400}},
        // 1280 x 720 landscape in 200 x 400: fill 711.1 x 400.
        {AVLayerVideoGravityResizeAspectFill, AVCaptureVideoOrientation::landscapeRight,
         {100 - 3200.0 / 9, 0, 6400.0 / 9, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gravity);
        layer->setVideoGravity(c.gravity);
        layer->connection()->setVideoOrientation(c.orientation);
        // The whole sensor as a unit rectangle has to map to the whole picture's place in the
        // layer, including the parts that fall outside it.
        EXPECT_TRUE(rectsNear(layer->rectForMetadataOutputRectOfInterest(sensorWhole), c.shown, 1e-9));
    }
    // An unknown gravity is not taken over: the layer still reports aspect fill, which the last
    // case had set.
    layer->setVideoGravity("sideways");
    EXPECT_EQ(layer->videoGravity(), AVLayerVideoGravityResizeAspectFill);
    EXPECT_FALSE(layer->transformedMetadataObjectForMetadataObject(nullptr));
    session->stopRunning();
    for (const auto& i : session->inputs()) session->removeInput(i);
    EXPECT_FALSE(layer->transformedMetadataObjectForMetadataObject(
        AVMetadataFaceObject::make(1, {0, 0, 1, 1}, std::nullopt, std::nullopt)))
        << "no connection without a camera";
}

}  // namespace
