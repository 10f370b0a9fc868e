/*
 * Checks the capture session against scripted cameras: how inputs, outputs and the preview layer
 * become connected, and when frames and faces reach a delegate. The delivery tests build a running
 * rig with startFaceSession, move the manual clock by whole frames and count the calls the
 * delegate recorded. Under the fixture's deterministic queues these calls have been made by the
 * time advanceFrames returns, so the counts are exact; the last test drops those queues and has to
 * wait for a real thread.
 */
#include <gtest/gtest.h>

#include "CameraTestSupport.h"
#include "avfoundation/AVCaptureStillImageOutput.h"
#include "avfoundation/AVCaptureVideoPreviewLayer.h"
#include "foundation/RunLoop.h"
#include "foundation/Semaphore.h"

using namespace avfoundation;
using kavori::testing::CameraTest;
using kavori::testing::RecordingDelegate;
using kavori::testing::rectsNear;

namespace {

class CaptureSessionTest : public CameraTest {};

// Throws, and so fails the test, when the index is out of range or the object is not a face. The
// reference points into the recorded object, so the call must be kept in a variable while it is
// used.
const AVMetadataFaceObject& faceAt(const RecordingDelegate::MetadataCall& call, std::size_t i) {
    return dynamic_cast<const AVMetadataFaceObject&>(*call.objects.at(i));
}

// A face placed in the upright picture reaches the preview layer's coordinates at the
// same place: the back camera as it is, the front camera mirrored, under aspect-fill.
TEST_F(CaptureSessionTest, AScriptedFaceRoundTripsToTheMatchingPlaceInTheLayer) {
    const graphics::CGRect upright{0.1, 0.2, 0.3, 0.25};
    // A 720 x 1280 upright frame filling a 300 x 600 layer: scale 600/1280, width 337.5,
    // so 18.75 points are cut at each side.
    const double scale = 600.0 / 1280.0;
    const double shownWidth = 720 * scale;
    // Negative, because the picture is wider than the layer: (300 - 337.5) / 2 = -18.75.
    const double left = (300 - shownWidth) / 2;
    for (const auto position : {AVCaptureDevicePosition::back, AVCaptureDevicePosition::front}) {
        SCOPED_TRACE(position == AVCaptureDevicePosition::back ? "back" : "front");
        backend_->setScene(position, {nullptr, {{upright, 0.0, 0.0}}});
        auto delegate = std::make_shared<RecordingDelegate>();
        auto rig = startFaceSession(position, delegate);
        auto layer = AVCaptureVideoPreviewLayer::layerWithSession(rig.session);
        layer->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
        layer->setFrame({0, 0, 300, 600});
        advanceFrames(1);

        const auto calls = delegate->metadata();
        // One frame was advanced, so exactly one call is expected.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].onQueue);
        ASSERT_EQ(calls[0].objects.size(), 1u);
        const auto& face = faceAt(calls[0], 0);
        EXPECT_EQ(face.type(), AVMetadataObjectTypeFace);
        // Metadata bounds lie in the landscape frame, a quarter turn from the upright picture. The
        // upright y 0.2 becomes x, 1 - (0.1 + 0.3) = 0.6 becomes y, and width and height change
        // places. Both cameras report the same values; mirroring comes in only at the layer.
        EXPECT_TRUE(rectsNear(face.bounds(), {0.2, 0.6, 0.25, 0.3}));
        // An upright face with roll 0 reads 270 for the same quarter turn.
        EXPECT_DOUBLE_EQ(face.rollAngle(), 270);
        EXPECT_DOUBLE_EQ(face.yawAngle(), 0);

        auto shown = layer->transformedMetadataObjectForMetadataObject(calls[0].objects[0]);
        ASSERT_TRUE(shown);
        // The front camera's preview is mirrored, so the face's right edge becomes its left. Back:
        // -18.75 + 0.1 * 337.5 = 15 points; front: -18.75 + 0.6 * 337.5 = 183.75 points.
        const double x = position == AVCaptureDevicePosition::front ? 1 - upright.maxX() : upright.minX();
        EXPECT_TRUE(rectsNear(shown->bounds(), {left + x * shownWidth, upright.minY() * 600, upright.width() * shownWidth,
                                                upright.height() * 600}, 1e-9));
        auto shownFace = std::dynamic_pointer_cast<AVMetadataFaceObject>(shown);
        ASSERT_TRUE(shownFace);
        EXPECT_DOUBLE_EQ(shownFace->rollAngle(), 270) << "the transform keeps the angles";
        rig.session->stopRunning();
    }
}

TEST_F(CaptureSessionTest, FacesAreReportedPerFrameAndTheirGoingOnce) {
    // The two faces lack opposite angles, one its yaw and the other its roll, so the test can tell
    // an absent angle from a zero one.
    const ScriptedFace face{{0.3, 0.3, 0.4, 0.3}, 30.0, std::nullopt};
    const ScriptedFace other{{0.05, 0.05, 0.2, 0.15}, std::nullopt, 90.0};
    // The last number of each scene is its length in frames, 2 + 3 + 1 + 1 = 7 in all.
    backend_->setSequence(AVCaptureDevicePosition::front, {
                                                              {nullptr, {face}, 2},
                                                              {nullptr, {}, 3},
                                                              {nullptr, {face, other}, 1},
                                                              {nullptr, {}, 1},
                                                          });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = startFaceSession(AVCaptureDevicePosition::front, delegate);
    advanceFrames(10);
    const auto calls = delegate->metadata();
    ASSERT_EQ(calls.size(), 5u);
    // The first scene gives a call for each of its two frames, the three empty frames give one
    // call with no objects, then come the pair and one more empty call. The three ticks left of
    // the ten add nothing, so the sequence does not start over.
    const std::size_t counts[] = {1, 1, 0, 2, 0};
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].objects.size(), counts[i]) << "call " << i;
    const auto& tilted = faceAt(calls[0], 0);
    EXPECT_TRUE(tilted.hasRollAngle());
    // The scripted roll of 30 plus the quarter turn of 270.
    EXPECT_DOUBLE_EQ(tilted.rollAngle(), 300);
    EXPECT_FALSE(tilted.hasYawAngle());
    const auto& second = faceAt(calls[3], 1);
    EXPECT_FALSE(second.hasRollAngle());
    EXPECT_DOUBLE_EQ(second.yawAngle(), 90);
    // Faces seen in the same frame must be told apart by their identifiers.
    EXPECT_NE(faceAt(calls[3], 0).faceID(), second.faceID());
}

TEST_F(CaptureSessionTest, FramesFollowTheManualClockAndStopWithTheSession) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = startFaceSession(AVCaptureDevicePosition::back, delegate);
    EXPECT_TRUE(rig.session->isRunning());
    EXPECT_TRUE(delegate->metadata().empty()) << "no frame before the clock moves";
    EXPECT_FALSE(rig.session->latestFrame());
    advanceFrames(3);
    EXPECT_EQ(delegate->metadata().size(), 3u);
    auto frame = rig.session->latestFrame();
    ASSERT_TRUE(frame);
    // The stored frame keeps the landscape shape, although scripted faces are placed in the
    // upright picture.
    EXPECT_EQ(frame->pixels.cols, 1280);
    EXPECT_EQ(frame->pixels.rows, 720);

    rig.session->stopRunning();
    EXPECT_FALSE(rig.session->isRunning());
    advanceFrames(5);
    EXPECT_EQ(delegate->metadata().size(), 3u);
    // With no timer left on the main loop, moving the clock further cannot produce a frame, which
    // is stronger than seeing no new calls.
    EXPECT_EQ(foundation::RunLoop::main().pendingTimerCount(), 0u);
}

TEST_F(CaptureSessionTest, ADelegateThatIsGoneIsSkipped) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = startFaceSession(AVCaptureDevicePosition::back, delegate);
    // Watches for a hidden owner: if the output or its queue held a strong reference, resetting
    // the test's own would not end the delegate. The two frames then fall due with nobody to
    // receive them.
    std::weak_ptr<RecordingDelegate> watch = delegate;
    delegate.reset();
    advanceFrames(2);
    EXPECT_TRUE(watch.expired());
}

TEST_F(CaptureSessionTest, OutputsAreConnectedOnlyWhileTheSessionHasACamera) {
    auto session = AVCaptureSession::make();
    EXPECT_EQ(session->sessionPreset(), AVCaptureSessionPresetHigh);
    EXPECT_TRUE(session->canSetSessionPreset(AVCaptureSessionPreset1280x720));
    // An unsupported preset is refused by the query, and setting it anyway leaves the old preset
    // in place.
    EXPECT_FALSE(session->canSetSessionPreset("AVCaptureSessionPreset3840x2160"));
    session->setSessionPreset("AVCaptureSessionPreset3840x2160");
    EXPECT_EQ(session->sessionPreset(), AVCaptureSessionPresetHigh);

    auto still = AVCaptureStillImageOutput::make();
    ASSERT_TRUE(session->canAddOutput(still));
    session->addOutput(still);
    // An output already attached cannot be added twice.
    EXPECT_FALSE(session->canAddOutput(still));
    // Both the still output and the layer belong to the session by now, yet have no connection,
    // since there is no camera to connect them to.
    EXPECT_FALSE(still->connectionWithMediaType(AVMediaTypeVideo));
    auto layer = AVCaptureVideoPreviewLayer::layerWithSession(session);
    EXPECT_FALSE(layer->connection());

    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::back));
    ASSERT_TRUE(input.hasValue());
    ASSERT_TRUE(session->canAddInput(input.value()));
    session->addInput(input.value());
    EXPECT_FALSE(session->canAddInput(input.value()));
    auto second = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::front));
    ASSERT_TRUE(second.hasValue());
    EXPECT_FALSE(session->canAddInput(second.value())) << "one camera at a time";

    // Adding the camera connected the output and the layer that were attached before it, so the
    // order of attaching does not matter here.
    auto connection = still->connectionWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(still->connectionWithMediaType(AVMediaTypeAudio));
    ASSERT_TRUE(layer->connection());
    EXPECT_EQ(layer->connection()->videoOrientation(), AVCaptureVideoOrientation::portrait);
    EXPECT_FALSE(layer->connection()->isVideoMirrored());
    // A connection is active only while its session runs and it is enabled; the next lines change
    // one condition at a time.
    EXPECT_FALSE(connection->isActive());
    session->startRunning();
    EXPECT_TRUE(connection->isActive());
    connection->setEnabled(false);
    EXPECT_FALSE(connection->isActive());
    connection->setEnabled(true);

    // The still output's connection starts as landscapeRight, unlike the preview's portrait, and
    // that is the value that must survive.
    connection->setVideoOrientation(static_cast<AVCaptureVideoOrientation>(7));
    EXPECT_EQ(connection->videoOrientation(), AVCaptureVideoOrientation::landscapeRight) << "unknown raw value ignored";

    session->stopRunning();
    // Removing the camera takes the connections away again, but not the outputs themselves.
    for (const auto& i : session->inputs()) session->removeInput(i);
    EXPECT_TRUE(session->inputs().empty());
    EXPECT_FALSE(still->connectionWithMediaType(AVMediaTypeVideo));
    EXPECT_FALSE(layer->connection());
    EXPECT_EQ(session->outputs().size(), 1u) << "outputs stay attached";
}

// A camera view rebuilds its session at each start but keeps its still output.
TEST_F(CaptureSessionTest, AnOutputAddedToANewSessionLeavesTheOldOne) {
    auto still = AVCaptureStillImageOutput::make();
    auto first = AVCaptureSession::make();
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::back));
    ASSERT_TRUE(input.hasValue());
    first->addInput(input.value());
    first->addOutput(still);
    auto second = AVCaptureSession::make();
    // The output is not removed from the first session by hand: adding it here must do that, since
    // an output belongs to one session at a time.
    second->addOutput(still);
    EXPECT_TRUE(first->outputs().empty());
    EXPECT_EQ(second->outputs().size(), 1u);
    EXPECT_FALSE(still->connectionWithMediaType(AVMediaTypeVideo)) << "the new session has no camera yet";
    auto again = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::back));
    ASSERT_TRUE(again.hasValue());
    second->addInput(again.value());
    auto connection = still->connectionWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(connection);
    second->startRunning();
    EXPECT_TRUE(connection->isActive());
    // The connection must name the new session; a stale one would still follow the first session,
    // which never ran.
    EXPECT_EQ(connection->session(), second);
    second->stopRunning();
}

TEST_F(CaptureSessionTest, MetadataOutputsOfferFacesOnlyOnceConnected) {
    auto session = AVCaptureSession::make();
    auto metadata = AVCaptureMetadataOutput::make();
    session->addOutput(metadata);
    // Setting the types too early has no lasting effect: the request is dropped, not kept for
    // later, so it has to be repeated once the camera is there.
    metadata->setMetadataObjectTypes({AVMetadataObjectTypeFace});
    EXPECT_TRUE(metadata->metadataObjectTypes().empty()) << "no face type before a camera is connected";
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::front));
    ASSERT_TRUE(input.hasValue());
    session->addInput(input.value());
    // Of the two types asked for, only the supported one is kept.
    metadata->setMetadataObjectTypes({AVMetadataObjectTypeFace, "qr"});
    EXPECT_EQ(metadata->metadataObjectTypes(), std::vector<AVMetadataObjectType>{AVMetadataObjectTypeFace});
}

// On real threads (no deterministic queues), delegates run on their own queue's
// thread, off the main thread.
TEST_F(CaptureSessionTest, ProductionQueuesDeliverOnTheirOwnThread) {
    // Comes before startFaceSession, so that the rig's queue is created without the deterministic
    // queues in force.
    deterministic_.reset();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = startFaceSession(AVCaptureDevicePosition::back, delegate);
    advanceFrames(1);
    // Delivery now happens on another thread, so the test polls for up to 500 * 10 ms = 5 seconds
    // and stops at the first call.
    for (int i = 0; i < 500 && delegate->metadata().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto calls = delegate->metadata();
    ASSERT_EQ(calls.size(), 1u) << "the metadata queue never delivered";
    EXPECT_TRUE(calls[0].onQueue);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    rig.session->stopRunning();
    // The queue's last strong reference to the delegate is released on the main queue.
    foundation::RunLoop::main().runUntilIdle();
}

}  // namespace
