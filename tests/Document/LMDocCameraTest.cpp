/*
 * Drives a camera view that saves a cropped still, using a scripted capture backend, and checks
 * what its completion handler hears, which files appear and how the torch behaves. A typical test
 * starts the camera, lets frames pass, asks for a still and then drains the queues, because
 * reports are queued and do not arrive inside the call. The painted scene and the 360 x 720 view
 * are chosen together, so the size and colours of a crop can be worked out by hand. The last two
 * tests drop the deterministic queues and wait on the main run loop instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Document/LMDocCamera.h"
#include "avfoundation/AVCaptureDevice.h"
#include "foundation/RunLoop.h"
#include "graphics/BufferPool.h"
#include "imageio/JPEGCodec.h"
#include "support/CameraViewTest.h"
#include "support/CapturedFileChecks.h"
#include "support/LocationGuard.h"
#include "uikit/NSCoder.h"
#include "uikit/UIClassRegistry.h"

using namespace kavori;
using avfoundation::AVAuthorizationStatus;
using avfoundation::AVCaptureDevicePosition;
using avfoundation::ScriptedScene;
using graphics::CGRect;

namespace {


// Makes processCapturedImage callable from a test, which can then hand it a still directly
// together with a bounds size and crop rectangle of its own choosing.
class TestableDocCamera : public LMDocCamera {
public:
    using LMDocCamera::LMDocCamera;
    using LMDocCamera::processCapturedImage;
};

// The upright 1080 x 1920 picture: red, a white band over its top 100 rows, and a green
// block over (60, 480, 960, 600) - exactly what the rectangle (20, 200, 320 x 200) of a
// 360 x 720 view shows of it.
graphics::UIImageRef documentPicture() {
    // cv::Mat takes rows before columns, so this is 1920 high and 1080 wide, while cv::Rect takes
    // x, y, width, height. The channels run blue, green, red, alpha, which makes (0, 0, 220, 255)
    // red.
    cv::Mat pixels(1920, 1080, CV_8UC4, cv::Scalar(0, 0, 220, 255));
    pixels(cv::Rect(0, 0, 1080, 100)).setTo(cv::Scalar(255, 255, 255, 255));
    pixels(cv::Rect(60, 480, 960, 600)).setTo(cv::Scalar(0, 200, 0, 255));
    return graphics::UIImage::make(pixels);
}

// OpenCV addresses a pixel by row and then column, hence y before x.
cv::Vec4b pixelAt(const graphics::UIImage& image, int x, int y) { return image.bitmap().at<cv::Vec4b>(y, x); }
// Channel 2 is red and channel 0 blue. The limits are wide because a saved picture has been
// through lossy JPEG: red is painted as 220 and anything above 170 passes.
bool isRed(const cv::Vec4b& p) { return p[2] > 170 && p[1] < 70 && p[0] < 70; }
bool isGreen(const cv::Vec4b& p) { return p[1] > 150 && p[2] < 70 && p[0] < 70; }
bool isWhite(const cv::Vec4b& p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool isBlack(const cv::Vec4b& p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; }

std::string message(const foundation::Error& e) { return e.localizedDescription(); }

// The base class is built first, then camera_, and only then does the constructor body set the
// scene, so the back camera shows documentPicture before a test can start filming.
class DocCameraTest : public kavori::testing::CameraViewTest {
protected:
    DocCameraTest() { backend_->setScene(AVCaptureDevicePosition::back, ScriptedScene{documentPicture(), {}}); }

    // Two frames go by after the start, so that the session is already delivering when a test asks
    // for a still. The real-queue helper near the end waits for the same two.
    void start() {
        camera_->startCamera(recorder());
        advanceFrames(2);
    }
    // One still with the crop rectangle; the path it was saved at, or empty.
    std::string captureWith(CGRect crop) {
        // The rectangle has to be in place before captureImage, which fixes it at the moment of
        // the call.
        camera_->cardOrigin = crop.origin;
        camera_->middleViewWidth = crop.size.width;
        camera_->middleViewHeight = crop.size.height;
        // Earlier reports are dropped so that the count of one below belongs to this capture
        // alone.
        outcomes_.clear();
        camera_->captureImage();
        EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
        drain();
        EXPECT_EQ(outcomes_.size(), 1u);
        // A fatal gtest assertion cannot be used in a function that returns a string, so a missing
        // report or result comes back as an empty path for the caller to test.
        if (outcomes_.size() != 1 || !outcomes_[0].result) return "";
        EXPECT_TRUE(outcomes_[0].onMain);
        EXPECT_FALSE(outcomes_[0].error);
        // A successful report holds a single entry, the path under imageUri.
        EXPECT_EQ(outcomes_[0].result->size(), 1u);
        const foundation::Value* uri = foundation::find(*outcomes_[0].result, "imageUri");
        return uri && uri->string() ? *uri->string() : "";
    }
    static graphics::UIImageRef load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const foundation::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return imageio::JPEGCodec::decode(bytes);
    }

    std::shared_ptr<TestableDocCamera> camera_ = std::make_shared<TestableDocCamera>(CGRect{0, 0, 360, 720});
};

// Starting.

TEST_F(DocCameraTest, FilmsWithTheBackCameraBehindAFullSizePreview) {
    // The offset of 40 tells frame and bounds apart: the preview first takes the frame, offset
    // included, and updateCameraOrientation then refits it to the bounds, which start at 0.
    camera_->setFrame({0, 40, 360, 720});
    // The argument true does not choose the front camera; the checks below expect the back one. No
    // handler is given here either.
    camera_->initWithFrontCam(true);
    EXPECT_TRUE(camera_->captureSession->isRunning());
    EXPECT_EQ(camera_->captureSession->cameraPosition(), AVCaptureDevicePosition::back);
    ASSERT_TRUE(camera_->camera);
    EXPECT_EQ(camera_->camera->position(), AVCaptureDevicePosition::back);
    EXPECT_TRUE(camera_->activeInput);
    ASSERT_TRUE(camera_->previewLayer);
    EXPECT_EQ(camera_->previewLayer->frame(), (CGRect{0, 40, 360, 720})) << "the view's frame at first";
    EXPECT_EQ(camera_->previewLayer->videoGravity(), avfoundation::AVLayerVideoGravityResizeAspectFill);
    EXPECT_EQ(camera_->previewLayer->connection()->videoOrientation(), avfoundation::AVCaptureVideoOrientation::portrait);
    camera_->updateCameraOrientation();
    EXPECT_EQ(camera_->previewLayer->frame(), (CGRect{0, 0, 360, 720}));

    // A start while running changes nothing but the handler.
    const auto session = camera_->captureSession;
    const auto layer = camera_->previewLayer;
    // This is the first handler the view receives, so the single report counted below can only
    // have come through it, although the session was already running.
    camera_->startCamera(recorder());
    EXPECT_EQ(camera_->captureSession, session);
    EXPECT_EQ(camera_->previewLayer, layer);
    camera_->stopCamera();
    // A capture asked for after the stop is still answered with a report instead of silence.
    camera_->captureImage();
    drain();
    ASSERT_EQ(outcomes_.size(), 1u) << "the new handler hears the next report";

    // Stopped: no inputs, no preview; stopping again and refitting are harmless.
    EXPECT_FALSE(session->isRunning());
    EXPECT_TRUE(session->inputs().empty());
    EXPECT_FALSE(camera_->previewLayer);
    EXPECT_TRUE(camera_->layer()->sublayers().empty());
    camera_->stopCamera();
    camera_->updateCameraOrientation();

    // The next start builds a new session and reuses the still output.
    const auto output = camera_->imageOutput;
    start();
    EXPECT_NE(camera_->captureSession, session);
    EXPECT_EQ(camera_->imageOutput, output);
    EXPECT_TRUE(camera_->captureSession->isRunning());
}

TEST_F(DocCameraTest, EachPermissionAnswerReachesTheHandlerOnTheMainQueue) {
    for (const auto& c : permissionCases()) {
        SCOPED_TRACE(c.name);
        backend_->setAuthorization(c.status, c.grantsWhenAsked);
        // Each case gets its own view, so a session set up under one answer cannot influence the
        // next.
        auto camera = LMDocCamera::make({0, 0, 360, 720});
        outcomes_.clear();
        camera->startCamera(recorder());
        EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
        drain();
        // The session object exists even when permission is refused; it just does not run.
        EXPECT_EQ(camera->captureSession->isRunning(), c.films);
        if (c.films) {
            EXPECT_TRUE(outcomes_.empty());
        } else {
            ASSERT_EQ(outcomes_.size(), 1u);
            EXPECT_EQ(outcomes_[0].error->code, 4);
            EXPECT_EQ(message(*outcomes_[0].error), "User denied camera permission");
            EXPECT_FALSE(outcomes_[0].result);
            EXPECT_TRUE(outcomes_[0].onMain);
            // Not set up, so a picture finds no connection.
            outcomes_.clear();
            camera->captureImage();
            drain();
            ASSERT_EQ(outcomes_.size(), 1u);
            EXPECT_EQ(message(*outcomes_[0].error), "Error capturing image");
        }
        camera->stopCamera();
    }
}

TEST_F(DocCameraTest, AnAnswerForAViewThatIsGoneReachesNobody) {
    backend_->setAuthorization(AVAuthorizationStatus::notDetermined, true);
    auto camera = LMDocCamera::make({0, 0, 360, 720});
    camera->startCamera(recorder());
    // This drops the test's reference while the answer to the permission question is still waiting
    // for the drain. The waiting answer must cope with a view that no longer exists, and the
    // handler must stay quiet.
    camera.reset();
    drain();
    EXPECT_TRUE(outcomes_.empty());
}

TEST_F(DocCameraTest, CameraFailuresAreError5) {
    // No camera at the back.
    backend_->setCameras({{"only-front", "Front", AVCaptureDevicePosition::front}});
    camera_->startCamera(recorder());
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].error->code, 5);
    EXPECT_EQ(message(*outcomes_[0].error), "Error setting up camera");

    // A back camera that cannot be opened: printed, and reported too.
    outcomes_.clear();
    backend_->setCameras({{"broken-back", "Back", AVCaptureDevicePosition::back, false, true}});
    ::testing::internal::CaptureStdout();
    // The same view is started again after its first failure. Standard output is read before the
    // drain, so the text has to be printed inside the call, whereas the report to the handler
    // comes later.
    camera_->startCamera(recorder());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unable to setup Camera\n");
    EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].error->code, 5);
    EXPECT_FALSE(camera_->captureSession->isRunning());
    EXPECT_FALSE(camera_->previewLayer);
}

// Pictures.

TEST_F(DocCameraTest, TheCropIsTheViewRectangleMappedIntoTheVisiblePartOfThePicture) {
    start();
    // The picture is 1080 wide and the view 360, so one point is 3 pixels. The view's 720 points
    // then cover 2160 rows, 240 more than the picture has, and half of these, 120, lie above it.
    // The rectangle therefore starts at x = 20 * 3 = 60 and y = 200 * 3 - 120 = 480 and measures
    // 960 x 600, which is exactly the green block.
    const std::string path = captureWith({{20, 200}, {320, 200}});
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), documents_.path());
    const auto image = load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::up) << "saved upright, untagged";
    EXPECT_EQ(image->pixelWidth(), 960);
    EXPECT_EQ(image->pixelHeight(), 600);
    // Four of the points lie 8 pixels in from the corners and one in the middle. A crop shifted by
    // more than 8 pixels would bring the red surroundings under a corner point, while the margin
    // keeps JPEG blur at the edges out of the check.
    for (auto [x, y] : {std::pair{8, 8}, {951, 8}, {8, 591}, {951, 591}, {480, 300}}) {
        EXPECT_TRUE(isGreen(pixelAt(*image, x, y))) << x << "," << y;
    }
}

TEST_F(DocCameraTest, TheDocumentFileCarriesTheCapturesMetadataWithoutOrientationAndAPosition) {
    const location::CLLocation position{{1.29027, 103.851959}, 15};
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the capture takes place.
    const kavori::testing::LocationGuard where(position);
    start();
    const std::string path = captureWith({{20, 200}, {320, 200}});
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(kavori::testing::carriesCaptureMetadata(path, position));
    const auto image = load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 960) << "still the crop";
    EXPECT_TRUE(isGreen(pixelAt(*image, 480, 300)));
}

TEST_F(DocCameraTest, TheStillIsCutByTheRectangleAndBoundsOfTheMomentItWasAskedFor) {
    start();
    camera_->cardOrigin = {20, 200};
    camera_->middleViewWidth = 320;
    camera_->middleViewHeight = 200;
    // The rectangle and the bounds are fixed here. What follows changes both before the drain, so
    // values read only when the still arrives would be the wrong ones.
    camera_->captureImage();
    ASSERT_TRUE(outcomes_.empty());
    // Changed before the still arrives.
    camera_->cardOrigin = {0, 0};
    camera_->middleViewWidth = 150;
    camera_->middleViewHeight = 90;
    camera_->setFrame({0, 0, 180, 300});
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_TRUE(outcomes_[0].result);
    const auto image = load(*foundation::find(*outcomes_[0].result, "imageUri")->string());
    ASSERT_TRUE(image);
    // Expected is the old rectangle at 3 pixels a point: 320 * 3 by 200 * 3. The later one, 150 by
    // 90, has another shape, 5:3 instead of 8:5, and could not give this size at one common scale.
    EXPECT_EQ(image->pixelWidth(), 960);
    EXPECT_EQ(image->pixelHeight(), 600);
    for (auto [x, y] : {std::pair{8, 8}, {951, 8}, {8, 591}, {951, 591}, {480, 300}}) {
        EXPECT_TRUE(isGreen(pixelAt(*image, x, y))) << x << "," << y;
    }
}

TEST_F(DocCameraTest, TheInitialRectangleIsTheTopLeftCornerWithTheBandAboveThePicture) {
    start();
    // At 3 pixels a point the 150 x 150 corner becomes 450 x 450, beginning 120 rows above the
    // picture.
    const std::string path = captureWith({{0, 0}, {150, 150}});
    const auto image = load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 450);
    EXPECT_EQ(image->pixelHeight(), 450);
    // 120 rows of the visible band lie above the picture, then its white top and red.
    EXPECT_TRUE(isBlack(pixelAt(*image, 200, 60)));
    // Row 170 of the crop is row 170 - 120 = 50 of the picture, within its 100 white rows. Row 300
    // is picture row 180, below the white and still above the green that begins at 480.
    EXPECT_TRUE(isWhite(pixelAt(*image, 200, 170)));
    EXPECT_TRUE(isRed(pixelAt(*image, 200, 300)));
}

TEST_F(DocCameraTest, ACaptureThatCompletesAfterStopStillSavesAndReports) {
    start();
    // The order matters: the still is asked for first, the stop comes while it is outstanding, and
    // only the drain lets it finish.
    camera_->captureImage();
    camera_->stopCamera();
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_TRUE(outcomes_[0].result);
    EXPECT_TRUE(std::filesystem::exists(*foundation::find(*outcomes_[0].result, "imageUri")->string()));
}

TEST_F(DocCameraTest, CaptureBuffersAreKeptWhileFilmingAndGoWithTheStopAndTheLastCapture) {
    auto& pool = graphics::BufferPool::shared();
    // The pool is shared, so buffers left by an earlier test could satisfy the check for kept
    // ones. Purging gives the counts a known start.
    pool.purge();
    start();
    ASSERT_FALSE(captureWith({{20, 200}, {320, 200}}).empty());
    EXPECT_GT(pool.keptCount(), 0u) << "kept for the next capture";
    // Outside any screen a stop ends the flow.
    camera_->stopCamera();
    // The drain lets outstanding work finish before the counts are read; by then no claim and no
    // buffer may remain.
    drain();
    EXPECT_EQ(pool.claimCount(), 0u);
    EXPECT_EQ(pool.keptCount(), 0u);
    // Filming again keeps them again.
    start();
    ASSERT_FALSE(captureWith({{20, 200}, {320, 200}}).empty());
    EXPECT_GT(pool.keptCount(), 0u);
}

TEST_F(DocCameraTest, ZeroBoundsOrAnEmptyRectangleIsError2WithoutAFile) {
    start();
    struct Case {
        const char* name;
        CGRect frame;
        CGRect crop;
    };
    // Each row sets the frame as well as the crop, because the zero frame of the first would
    // otherwise carry over. In the other two the frame is good and the crop alone is at fault.
    const Case cases[] = {
        {"zero bounds", {0, 0, 0, 0}, {{0, 0}, {150, 150}}},
        {"no width", {0, 0, 360, 720}, {{0, 0}, {0, 150}}},
        {"negative height", {0, 0, 360, 720}, {{0, 0}, {150, -20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera_->setFrame(c.frame);
        camera_->cardOrigin = c.crop.origin;
        camera_->middleViewWidth = c.crop.size.width;
        camera_->middleViewHeight = c.crop.size.height;
        outcomes_.clear();
        camera_->captureImage();
        drain();
        ASSERT_EQ(outcomes_.size(), 1u);
        EXPECT_EQ(outcomes_[0].error->code, 2);
        EXPECT_EQ(message(*outcomes_[0].error), "Error while capturing image");
        EXPECT_FALSE(outcomes_[0].result);
    }
    // Checked once after the loop, this covers the three rows together: a refused capture must not
    // leave even a partial file.
    EXPECT_TRUE(std::filesystem::is_empty(documents_.path()));
    EXPECT_TRUE(camera_->captureSession->isRunning()) << "another picture can be asked for";
}

TEST_F(DocCameraTest, StillFailuresHaveTheirOwnTexts) {
    start();
    camera_->processCapturedImage(nullptr, {360, 720}, {{0, 0}, {150, 150}});
    camera_->processCapturedImage(avfoundation::CMSampleBuffer::makeStill({0xFF, 0xD8, 0x00}, {}, {}), {360, 720},
                                  {{0, 0}, {150, 150}});
    drain();
    ASSERT_EQ(outcomes_.size(), 2u);
    EXPECT_EQ(message(*outcomes_[0].error), "Error capturing Image");
    EXPECT_EQ(message(*outcomes_[1].error), "Error while capturing image");
    for (const auto& o : outcomes_) EXPECT_EQ(o.error->code, 2);
}

// Torch.

TEST_F(DocCameraTest, TheTorchTogglesOnTheDefaultDeviceAndFailuresGoToTheConsole) {
    // The camera is not started in this test, so the torch has to work through the default video
    // device and without a running session.
    auto device = avfoundation::AVCaptureDevice::defaultDeviceWithMediaType(avfoundation::AVMediaTypeVideo);
    ASSERT_TRUE(device && device->hasTorch());
    ::testing::internal::CaptureStdout();
    camera_->toggleTorch();
    EXPECT_TRUE(device->isTorchActive());
    EXPECT_EQ(device->torchMode(), avfoundation::AVCaptureTorchMode::on);
    camera_->toggleTorch();
    EXPECT_FALSE(device->isTorchActive());
    // Changing the torch needs the device's configuration lock, which must be given back
    // afterwards.
    EXPECT_FALSE(device->isLockedForConfiguration());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    using Camera = avfoundation::ScriptedCaptureBackend::Camera;
    struct Case {
        const char* name;
        Camera camera;
        const char* printed;
    };
    // A device without a torch is passed over in silence, while a refusal prints one line. The
    // flags after the position are, in order, the torch, a failure to open, a refused lock and a
    // refused torch level.
    const Case cases[] = {
        {"no torch", {"back", "Back", AVCaptureDevicePosition::back, false}, ""},
        {"lock refused", {"back", "Back", AVCaptureDevicePosition::back, true, false, true}, "KavoriSDK: Error toggling flash\n"},
        {"level refused", {"back", "Back", AVCaptureDevicePosition::back, true, false, false, true},
         "KavoriSDK: Error toggling flash\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend_->setCameras({c.camera});
        // The device is looked up again because setCameras has just replaced the one found before.
        device = avfoundation::AVCaptureDevice::defaultDeviceWithMediaType(avfoundation::AVMediaTypeVideo);
        ASSERT_TRUE(device);
        ::testing::internal::CaptureStdout();
        camera_->toggleTorch();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_FALSE(device->isTorchActive());
        // This matters most for the refused level: there the lock was already taken when the
        // failure came, so the error path has to release it too.
        EXPECT_FALSE(device->isLockedForConfiguration());
    }
}

// The storyboard.

TEST_F(DocCameraTest, TheStoryboardMakesTheViewWhichStartsFilmingOnLoad) {
    // The view is made by class name, as a storyboard would do it, and its frame comes from the
    // coder's values.
    const auto* factory = uikit::UIClassRegistry::shared().viewFactory("LMDocCamera");
    ASSERT_TRUE(factory);
    uikit::NSCoder coder("camera", "LMDocCamera", {{"frame", foundation::Array{0, 0, 360, 720}}}, nullptr);
    auto view = std::dynamic_pointer_cast<LMDocCamera>((*factory)(coder));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->middleViewWidth, 150);
    EXPECT_EQ(view->middleViewHeight, 150);
    EXPECT_EQ(view->cardOrigin, (graphics::CGPoint{0, 0}));
    // Loading alone starts the camera: nobody calls startCamera here, and no handler has been set.
    view->awakeFromNib();
    EXPECT_TRUE(view->captureSession->isRunning());
    EXPECT_EQ(view->metadataObjectsQueue->label(), "metadata objects queue");
    view->stopCamera();
}

}  // namespace

namespace {

// On the camera's own queues (no deterministic queues): a camera that films and has
// asked for a still.
std::shared_ptr<LMDocCamera> capturingOnRealQueues(LMDocCamera::CameraCompletion completion,
                                                    foundation::Duration frameInterval) {
    // The helper returns as soon as the still has been asked for, so a caller can stop the camera
    // while the picture is still being processed.
    auto camera = LMDocCamera::make({0, 0, 360, 720});
    camera->startCamera(std::move(completion));
    foundation::RunLoop::main().advance(frameInterval * 2);
    camera->captureImage();
    return camera;
}

TEST_F(DocCameraTest, OnRealQueuesACaptureUnderWayAtTheStopKeepsTheBuffersUntilItIsSaved) {
    // The deterministic queues go before the camera is made, so that it runs on its own. The
    // fixture's camera_ was built while they were in place, which is why a separate camera is
    // used.
    deterministic_.reset();
    auto& pool = graphics::BufferPool::shared();
    pool.purge();
    auto camera = capturingOnRealQueues(recorder(), backend_->frameInterval());
    auto& loop = foundation::RunLoop::main();
    camera->stopCamera();  // the flow ends while the still is processed
    // The report is delivered on the main queue, so this thread has to run the loop while it
    // waits. The twenty seconds are only a limit; the wait ends with the first report.
    ASSERT_TRUE(loop.runUntil([&] { return !outcomes_.empty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(outcomes_[0].result);
    // Nothing the capture used is kept once it is done.
    EXPECT_TRUE(loop.runUntil([&] { return pool.claimCount() == 0 && pool.keptCount() == 0; }, std::chrono::seconds(5)))
        << pool.claimCount() << " claims, " << pool.keptCount() << " buffers kept";
    // The camera is released first and the loop then emptied, so that work still queued runs while
    // the fixture exists.
    camera.reset();
    loop.runUntilIdle();
}

TEST_F(DocCameraTest, OnRealQueuesAPictureIsReportedOnTheMainThread) {
    deterministic_.reset();
    auto camera = capturingOnRealQueues(recorder(), backend_->frameInterval());
    auto& loop = foundation::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return !outcomes_.empty(); }, std::chrono::seconds(20)))
        << "the picture was never reported";
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].onMain);
    ASSERT_TRUE(outcomes_[0].result);
    // Unlike the test above, the stop comes only after the report, so this is the plain path of a
    // capture that finishes while filming.
    camera->stopCamera();
    camera.reset();
    loop.runUntilIdle();
}

}  // namespace
