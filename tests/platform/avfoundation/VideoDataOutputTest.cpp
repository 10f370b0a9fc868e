/*
 * Runs a front camera session into a video data output and checks the frames its delegate
 * receives. One test steps frames by hand and looks at pixel format, size, orientation and time
 * stamps, then turns a buffer into an image. The other uses a real queue thread and a delegate
 * that blocks, to count which frames are delivered and which are dropped. Both build their session
 * through the same fixture helper and feed it with advanceFrames.
 */
#include <gtest/gtest.h>

#include "CameraTestSupport.h"
#include "avfoundation/CIContext.h"
#include "foundation/RunLoop.h"
#include "foundation/Semaphore.h"

using namespace avfoundation;
using kavori::testing::CameraTest;
using kavori::testing::RecordingDelegate;

namespace {

class VideoDataOutputTest : public CameraTest {
protected:
    // Keeps the queue next to the session and output, so that a test can let go of its own
    // reference and wait for the queued frames to finish.
    struct Rig {
        AVCaptureSessionRef session;
        AVCaptureVideoDataOutputRef output;
        std::shared_ptr<foundation::DispatchQueue> queue;
    };

    // The format, the delegate and the queue are set before startRunning, so the first frame
    // already arrives as BGRA on that queue.
    Rig start(const std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>& delegate) {
        Rig rig{AVCaptureSession::make(), AVCaptureVideoDataOutput::make(),
                foundation::DispatchQueue::serial("VideoDataOutputQueue")};
        rig.session->setSessionPreset(AVCaptureSessionPreset1280x720);
        auto input = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::front));
        EXPECT_TRUE(input.hasValue());
        if (input.hasValue()) rig.session->addInput(input.value());
        rig.output->setVideoSettings(
            {{kCVPixelBufferPixelFormatTypeKey, static_cast<std::int64_t>(kCVPixelFormatType_32BGRA)}});
        rig.output->setSampleBufferDelegate(delegate, rig.queue);
        rig.session->addOutput(rig.output);
        rig.session->startRunning();
        return rig;
    }
};

TEST_F(VideoDataOutputTest, FramesArriveAsBGRABuffersOnTheQueueInTheConnectionsOrientation) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = start(delegate);
    EXPECT_TRUE(rig.output->alwaysDiscardsLateVideoFrames());
    advanceFrames(2);
    auto calls = delegate->frames();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].onQueue);
    auto pixels = CMSampleBufferGetImageBuffer(calls[0].buffer);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixelFormatType(), kCVPixelFormatType_32BGRA);
    EXPECT_EQ(pixels->width(), 1280) << "the sensor's landscape frame by default";
    EXPECT_EQ(pixels->height(), 720);
    EXPECT_FALSE(calls[0].buffer->jpegData());
    EXPECT_LT(calls[0].buffer->presentationTimeStamp(), calls[1].buffer->presentationTimeStamp());

    // The new orientation applies to later frames: the next buffer is 720 by 1280, while the ones
    // already delivered keep their size.
    rig.output->connectionWithMediaType(AVMediaTypeVideo)->setVideoOrientation(AVCaptureVideoOrientation::portrait);
    advanceFrames(1);
    calls = delegate->frames();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].buffer->imageBuffer()->width(), 720);
    EXPECT_EQ(calls[2].buffer->imageBuffer()->height(), 1280);

    // A buffer to an image: the whole extent, scale 1, up.
    auto ci = CIImage::imageWithCVPixelBuffer(calls[0].buffer->imageBuffer());
    ASSERT_TRUE(ci);
    auto image = CIContext::make()->createCGImage(*ci, ci->extent());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 1280);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::up);
    EXPECT_FALSE(CIImage::imageWithCVPixelBuffer(nullptr));
    // The rectangle starts at x 2000, beyond the 1280 pixel width, so nothing is left to draw and
    // no image comes back.
    EXPECT_FALSE(CIContext::make()->createCGImage(*ci, {2000, 0, 10, 10}));
    EXPECT_TRUE(CIContext::make()->createCGImage(*ci, {0, 0, 1e300, 1e300})) << "clamped to the image";
}

// A delegate stuck on its first frame: frames meanwhile are dropped, not queued.
struct BlockingDelegate : AVCaptureVideoDataOutputSampleBufferDelegate {
    void captureOutputDidOutputSampleBuffer(const std::shared_ptr<AVCaptureVideoDataOutput>&, const CMSampleBufferRef&,
                                            const AVCaptureConnectionRef&) override {
        // Only the first call blocks, and for ten seconds at most, so a failed test cannot hang
        // the queue for good. Later calls are just counted.
        if (++calls == 1) {
            entered.signal();
            release.wait(std::chrono::seconds(10));
        }
    }
    std::atomic<int> calls{0};
    foundation::Semaphore entered{0};
    foundation::Semaphore release{0};
};

TEST_F(VideoDataOutputTest, LateFramesAreDiscardedWhileTheDelegateIsBusy) {
    // The delegate has to block a thread of its own. On the main run loop it would hold up the
    // very test that is to release it.
    deterministic_.reset();
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "discarding" : "queueing");
        auto delegate = std::make_shared<BlockingDelegate>();
        auto rig = start(delegate);
        rig.output->setAlwaysDiscardsLateVideoFrames(discard);
        advanceFrames(1);
        // The further frames are sent only once the delegate is known to be inside its first call;
        // otherwise the number dropped would depend on thread timing.
        ASSERT_TRUE(delegate->entered.wait(std::chrono::seconds(10))) << "the first frame never arrived";
        advanceFrames(20);
        delegate->release.signal();
        rig.session->stopRunning();
        // Releasing the queue waits for the frames it still holds.
        rig.output->setSampleBufferDelegate({}, nullptr);
        rig.queue.reset();
        const int expected = discard ? 1 : 8;  // the busy one, and with queueing seven that waited
        EXPECT_EQ(delegate->calls.load(), expected);
        // There are 1 + 20 = 21 frames in each round, so 20 are dropped when discarding and 21 - 8
        // = 13 when queueing.
        EXPECT_EQ(rig.output->droppedFrameCount(), static_cast<std::size_t>(21 - expected));
        foundation::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
