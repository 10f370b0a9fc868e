/*
 * Takes still pictures through a running capture session and checks the JPEG, its orientation
 * tags, its metadata and the errors that come back. The fixture builds a session with a camera
 * input and a JPEG still output, and wraps the asynchronous call so that its answer lands in a
 * shared result. Most tests drive time by hand: advanceFrames supplies camera frames and the main
 * run loop delivers the handlers. A still needs a frame from the current run, so whether frames
 * are advanced before or after the request decides if it is answered at once or has to wait.
 */
#include <gtest/gtest.h>

#include "CameraTestSupport.h"
#include "avfoundation/AVCaptureStillImageOutput.h"
#include "foundation/RunLoop.h"
#include "foundation/Semaphore.h"
#include "imageio/CGImageProperties.h"
#include "imageio/JPEGCodec.h"
#include "graphics/Canvas.h"

using namespace avfoundation;
using kavori::testing::CameraTest;
using kavori::testing::RecordingDelegate;

namespace {

class StillCaptureTest : public CameraTest {
protected:
    // Starts with called false, so a test can tell a handler that has not run yet from one that
    // ran without a buffer.
    struct Result {
        bool called = false;
        bool onMain = false;
        CMSampleBufferRef buffer;
        std::optional<foundation::Error> error;
    };

    // Shared with the handler, so that a still that waits for a frame can be looked at
    // when it comes.
    std::shared_ptr<Result> capture(const AVCaptureStillImageOutputRef& output, const AVCaptureConnectionRef& connection) {
        auto result = std::make_shared<Result>();
        output->captureStillImageAsynchronouslyFromConnection(connection, [result](CMSampleBufferRef b, auto error) {
            result->called = true;
            result->onMain = foundation::RunLoop::isMainThread();
            result->buffer = std::move(b);
            result->error = std::move(error);
        });
        // The answer has to be posted even when a frame is ready or the request fails at once, so
        // callers can finish their own set-up before the handler runs.
        EXPECT_FALSE(result->called) << "never inside the call";
        // Delivers an answer that is already posted. A still that waits for a frame leaves called
        // false here, and the caller has to advance frames and run the loop again.
        foundation::RunLoop::main().runUntilIdle();
        return result;
    }

    // A running session with a still output on the camera at that position.
    std::pair<AVCaptureSessionRef, AVCaptureStillImageOutputRef> stillSession(AVCaptureDevicePosition position) {
        auto session = AVCaptureSession::make();
        session->setSessionPreset(AVCaptureSessionPreset1280x720);
        auto input = AVCaptureDeviceInput::deviceInputWithDevice(device(position));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one. The check on the next line therefore guards the
        // access to the value.
        EXPECT_TRUE(input.hasValue());
        if (input.hasValue()) session->addInput(input.value());
        auto output = AVCaptureStillImageOutput::make();
        output->setOutputSettings({{AVVideoCodecKey, AVVideoCodecJPEG}});
        session->addOutput(output);
        session->startRunning();
        return {session, output};
    }
};

// The upright picture's top-left quarter is red, the rest blue: where red lands shows
// how a picture was turned or mirrored.
graphics::UIImageRef markedPicture() {
    // Pixels are in BGRA order, so (255, 0, 0) is blue and (0, 0, 255) is red. The Mat takes rows
    // first, 1280 high by 720 wide, while the Rect takes x and y first: 360 wide by 640 high is
    // one quarter.
    cv::Mat pixels(1280, 720, CV_8UC4, cv::Scalar(255, 0, 0, 255));
    pixels(cv::Rect(0, 0, 360, 640)).setTo(cv::Scalar(0, 0, 255, 255));
    return graphics::UIImage::make(pixels);
}

// Index 2 is red and index 0 is blue. The limits leave room for the colour changes of lossy JPEG
// coding.
bool isRed(const cv::Vec4b& p) { return p[2] > 200 && p[0] < 60; }

TEST_F(StillCaptureTest, APortraitStillIsTheLandscapeSensorFrameTaggedWithItsTurnAndNeverMirrored) {
    for (const auto position : {AVCaptureDevicePosition::back, AVCaptureDevicePosition::front}) {
        SCOPED_TRACE(position == AVCaptureDevicePosition::back ? "back" : "front");
        // The scene is set before the session starts and before a frame is advanced, so the still
        // is taken from the marked picture.
        backend_->setScene(position, {markedPicture(), {}});
        auto [session, output] = stillSession(position);
        advanceFrames(1);
        auto connection = output->connectionWithMediaType(AVMediaTypeVideo);
        ASSERT_TRUE(connection);
        connection->setVideoOrientation(AVCaptureVideoOrientation::portrait);
        auto result = capture(output, connection);
        ASSERT_TRUE(result->called);
        ASSERT_FALSE(result->error);
        ASSERT_TRUE(result->buffer);
        // A still carries its JPEG bytes and no pixel buffer, unlike the frames of a video data
        // output.
        EXPECT_FALSE(result->buffer->imageBuffer());

        auto jpeg = AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(result->buffer);
        ASSERT_TRUE(jpeg);
        auto image = imageio::JPEGCodec::decode(*jpeg);
        ASSERT_TRUE(image);
        // The stored pixels stay 1280 by 720 as the sensor gave them. Only the tag says that they
        // need a turn to the right, so the size in display terms swaps to 720 by 1280.
        EXPECT_EQ(image->pixelWidth(), 1280);
        EXPECT_EQ(image->pixelHeight(), 720);
        EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::right);
        EXPECT_EQ(image->size().width, 720);
        EXPECT_EQ(image->size().height, 1280);
        // Redrawn upright, the red quarter is at the top left for both cameras.
        auto canvas = graphics::Canvas::make(image->size(), graphics::Canvas::Opacity::opaque, 1);
        ASSERT_TRUE(canvas);
        canvas->draw(*image, graphics::CGRect{0, 0, 720, 1280});
        auto upright = canvas->makeImage();
        ASSERT_TRUE(upright);
        // The arguments of at are row, then column. Red at (100, 620) would mean a mirrored
        // picture. Red at (1180, 100) would mean the tag was ignored, since red lies in the lower
        // left of the sensor frame.
        EXPECT_TRUE(isRed(upright->bitmap().at<cv::Vec4b>(100, 100)));
        EXPECT_FALSE(isRed(upright->bitmap().at<cv::Vec4b>(100, 620)));
        EXPECT_FALSE(isRed(upright->bitmap().at<cv::Vec4b>(1180, 100)));

        auto metadata = CMCopyDictionaryOfAttachments(result->buffer, CMAttachmentMode::shouldPropagate);
        ASSERT_TRUE(metadata);
        // The orientation is stated both at the top level and in the TIFF dictionary, and the two
        // have to agree.
        EXPECT_EQ((*metadata)[imageio::kCGImagePropertyOrientation].integer(), 6);
        const auto* exif = (*metadata)[imageio::kCGImagePropertyExifDictionary].dictionary();
        ASSERT_TRUE(exif);
        EXPECT_EQ(exif->at("PixelXDimension").integer(), 1280);
        EXPECT_EQ(exif->at("PixelYDimension").integer(), 720);
        EXPECT_TRUE(exif->at("DateTimeOriginal").string());
        const auto* tiff = (*metadata)[imageio::kCGImagePropertyTIFFDictionary].dictionary();
        ASSERT_TRUE(tiff);
        EXPECT_EQ(tiff->at("Orientation").integer(), 6);
        EXPECT_FALSE(CMCopyDictionaryOfAttachments(result->buffer, CMAttachmentMode::shouldNotPropagate));
        session->stopRunning();
    }
}

TEST_F(StillCaptureTest, TheTagFollowsEveryConnectionOrientation) {
    auto [session, output] = stillSession(AVCaptureDevicePosition::back);
    advanceFrames(1);
    auto connection = output->connectionWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(connection);
    // The Exif values describe the turn from sensor pixels to the shown picture: landscapeRight
    // matches the sensor and is 1, landscapeLeft is half a turn and is 3, and the two portrait
    // positions are the quarter turns 6 and 8.
    const std::pair<AVCaptureVideoOrientation, int> cases[] = {
        {AVCaptureVideoOrientation::portrait, 6},
        {AVCaptureVideoOrientation::portraitUpsideDown, 8},
        {AVCaptureVideoOrientation::landscapeRight, 1},
        {AVCaptureVideoOrientation::landscapeLeft, 3},
    };
    for (const auto& [orientation, exif] : cases) {
        // The orientation is read for each still, so one session and one advanced frame serve all
        // four cases.
        connection->setVideoOrientation(orientation);
        auto result = capture(output, connection);
        ASSERT_TRUE(result->buffer);
        const auto& jpeg = *result->buffer->jpegData();
        // Reads the tag from the JPEG bytes themselves, so it is checked apart from the attached
        // metadata.
        EXPECT_EQ(imageio::JPEGCodec::readExifOrientation(jpeg.data(), jpeg.size()), exif);
    }
}

TEST_F(StillCaptureTest, AStillThatCannotBeTakenAnswersAnErrorOnTheOutputsQueue) {
    auto [session, output] = stillSession(AVCaptureDevicePosition::back);
    auto connection = output->connectionWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(connection);

    // No frame has been advanced yet, but a request without a connection is answered straight away
    // instead of waiting for one.
    auto noConnection = capture(output, nullptr);
    EXPECT_FALSE(noConnection->buffer);
    EXPECT_TRUE(noConnection->error);

    // Asked before any frame of a run, the still is the next frame...
    auto waiting = capture(output, connection);
    EXPECT_FALSE(waiting->called);
    advanceFrames(1);
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(waiting->called);
    EXPECT_TRUE(waiting->buffer);
    // ...unless the session stops first.
    session->stopRunning();
    // The new run starts without a frame. The one delivered before the stop does not count, so the
    // next request has to wait again.
    session->startRunning();
    auto cutShort = capture(output, connection);
    EXPECT_FALSE(cutShort->called);
    // Stopping answers the waiting request with an error, so a handler is not left without an
    // answer.
    session->stopRunning();
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(cutShort->called);
    EXPECT_FALSE(cutShort->buffer);
    ASSERT_TRUE(cutShort->error);
    EXPECT_EQ(cutShort->error->domain, AVFoundationErrorDomain);

    // With the session stopped there is no frame to wait for, so the error is posted at once and
    // capture already sees it.
    auto stopped = capture(output, connection);
    EXPECT_FALSE(stopped->buffer);
    ASSERT_TRUE(stopped->error);
    EXPECT_EQ(stopped->error->code, AVError::sessionNotRunning);
    EXPECT_FALSE(AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(nullptr));
}

TEST_F(StillCaptureTest, InProductionTheHandlerRunsOffTheMainThread) {
    // Comes before the session is made, because a dispatch queue keeps the kind it was created
    // with.
    deterministic_.reset();
    auto [session, output] = stillSession(AVCaptureDevicePosition::back);
    advanceFrames(1);
    foundation::Semaphore done(0);
    // Atomic because the handler writes them on another thread. It signals last, so both values
    // are set once the wait returns.
    std::atomic<bool> offMain{false};
    std::atomic<bool> gotBuffer{false};
    output->captureStillImageAsynchronouslyFromConnection(output->connectionWithMediaType(AVMediaTypeVideo),
                                                         [&](CMSampleBufferRef b, auto) {
                                                             offMain = !foundation::RunLoop::isMainThread();
                                                             gotBuffer = b != nullptr;
                                                             done.signal();
                                                         });
    ASSERT_TRUE(done.wait(std::chrono::seconds(10))) << "the still never arrived";
    EXPECT_TRUE(offMain.load());
    EXPECT_TRUE(gotBuffer.load());
}

}  // namespace
