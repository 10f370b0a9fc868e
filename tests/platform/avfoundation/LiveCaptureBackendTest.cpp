/*
 * Plays small picture sequences, a video clip and a photograph through LiveCaptureBackend and
 * checks what reaches the session's outputs. A test writes its source into a temporary directory,
 * then installs a backend on that source and builds a session with a face metadata output.
 * FakeDetector sits between source and delegate: it logs the pictures it receives under a mutex,
 * and the fixture polls that log to learn how far playback has come. Waiting goes through the main
 * run loop, because deliveries need it to run. The photograph test swaps in the Haar detector, and
 * the last test calls an uninstalled backend directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "CameraTestSupport.h"
#include "avfoundation/AVCaptureStillImageOutput.h"
#include "avfoundation/AVCaptureVideoPreviewLayer.h"
#include "avfoundation/HaarFaceDetector.h"
#include "avfoundation/LiveCaptureBackend.h"
#include "foundation/RunLoop.h"
#include "support/TempDir.h"
#include "support/TestPhotos.h"

using namespace avfoundation;
using kavori::testing::RecordingDelegate;
using kavori::testing::rectsNear;

namespace {

// Sees a face, tilted and looking aside, in every frame whose centre is red; records
// the pictures it is given.
class FakeDetector : public FaceDetector {
public:
    // Fractions of the upright picture: x, y, width, height. It is centred horizontally (0.25 to
    // 0.75), so mirroring left to right does not change it and the front camera test needs no
    // separate numbers.
    static constexpr graphics::CGRect kFace{0.25, 0.2, 0.5, 0.3};

    std::vector<DetectedFace> detect(const cv::Mat& frame) override {
        // The lock lets detect run on another thread while a test polls sizes() or types(). The
        // frame is logged before it is judged, so a logged frame may still have its delivery
        // pending.
        std::lock_guard lock(mutex_);
        sizes_.push_back(frame.size());
        types_.push_back(frame.type());
        // Reading a Vec4b requires four 8-bit channels. They are in OpenCV's blue, green, red
        // order, so index 2 is red and index 0 is blue.
        const auto centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
        if (centre[2] > 200 && centre[0] < 50) return {DetectedFace{kFace, 30.0, 315.0}};
        return {};
    }
    // Returns a copy made under the lock, so the caller can iterate over it while further frames
    // are logged.
    std::vector<cv::Size> sizes() const {
        std::lock_guard lock(mutex_);
        return sizes_;
    }
    std::vector<int> types() const {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<cv::Size> sizes_;
    std::vector<int> types_;
};

// 640 x 480 landscape frames: red (a face) for the first `faces`, blue after, with a
// green band at the far left that the portrait crop cuts away.
cv::Mat sourceFrame(bool face) {
    // Three-channel colours are blue, green, red: (0, 0, 255) is red and counts as a face for
    // FakeDetector, (255, 0, 0) is blue and does not.
    cv::Mat frame(480, 640, CV_8UC3, face ? cv::Scalar(0, 0, 255) : cv::Scalar(255, 0, 0));
    frame(cv::Rect(0, 0, 100, 480)).setTo(cv::Scalar(0, 255, 0));
    return frame;
}

// Fixture that owns the source files, the fake detector and the installed backend. Members are
// destroyed in reverse order, so the fixture lets go of its backend before the directory with the
// source files is removed.
class LiveCaptureBackendTest : public ::testing::Test {
protected:
    // The main loop and the installed backend are process-wide, so both are reset here to keep
    // pending work and this source from leaking into the next test.
    ~LiveCaptureBackendTest() override {
        foundation::RunLoop::main().reset();
        CaptureBackends::reset();
    }

    // Writes total numbered pictures, the first faces of them red, and returns the printf-style
    // pattern instead of one file's path. With (3, 6), frames 000 to 002 show a face and 003 to
    // 005 do not.
    std::string writeSequence(int faces, int total) {
        for (int i = 0; i < total; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%03d.png", i);
            EXPECT_TRUE(cv::imwrite((dir_.path() / name).string(), sourceFrame(i < faces)));
        }
        return (dir_.path() / "frame%03d.png").string();
    }

    // What a test needs to keep hold of while the session runs: the session to stop, the outputs
    // to drive, and the queue on which the delegate is called.
    struct Rig {
        AVCaptureSessionRef session;
        AVCaptureMetadataOutputRef metadata;
        AVCaptureStillImageOutputRef still;
        std::shared_ptr<foundation::DispatchQueue> queue;
    };

    // Builds and starts a session on the given source. The backend has to be installed first,
    // since the device lookup below goes through the installed one. It shares detector_ with the
    // fixture, which is how waitForFrames can see its progress.
    Rig start(const std::string& source, AVCaptureDevicePosition position,
              const std::shared_ptr<RecordingDelegate>& delegate) {
        backend_ = std::make_shared<LiveCaptureBackend>(source, detector_);
        CaptureBackends::use(backend_);
        Rig rig{AVCaptureSession::make(), AVCaptureMetadataOutput::make(), AVCaptureStillImageOutput::make(),
                foundation::DispatchQueue::serial("metadata objects queue")};
        rig.session->setSessionPreset(AVCaptureSessionPreset1280x720);
        AVCaptureDeviceRef camera;
        for (const auto& d : AVCaptureDevice::devices()) {
            if (d->position() == position) camera = d;
        }
        EXPECT_TRUE(camera);
        auto input = AVCaptureDeviceInput::deviceInputWithDevice(camera);
        EXPECT_TRUE(input.hasValue());
        // The failure is already recorded by the EXPECT above; returning here avoids reading a
        // value that does not exist. The session in the returned rig has not been started.
        if (!input.hasValue()) return rig;
        rig.session->addInput(input.value());
        rig.session->addOutput(rig.still);
        rig.session->addOutput(rig.metadata);
        rig.metadata->setMetadataObjectsDelegate(delegate, rig.queue);
        rig.metadata->setMetadataObjectTypes({AVMetadataObjectTypeFace});
        rig.session->startRunning();
        return rig;
    }

    // Runs the main loop until done holds, for at most 20 seconds. In short slices: a
    // frame that sends nothing to the main loop does not wake it.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            foundation::RunLoop::main().runUntil(done, std::chrono::milliseconds(20));
        }
        // Asks once more, so a condition that came true during the last slice still counts even if
        // the deadline has passed.
        return done();
    }
    // Counts frames that reached the detector, not deliveries to the delegate. A test that needs
    // the deliveries too must wait for them separately.
    bool waitForFrames(std::size_t frames) {
        return waitUntil([&] { return detector_->sizes().size() >= frames; });
    }

    foundation::DeterministicQueues deterministic_;
    kavori::testing::TempDir dir_;
    std::shared_ptr<FakeDetector> detector_ = std::make_shared<FakeDetector>();
    std::shared_ptr<LiveCaptureBackend> backend_;
};

TEST_F(LiveCaptureBackendTest, AnImageSequencePlaysThroughTheDetectorIntoSensorSpace) {
    const auto source = writeSequence(3, 6);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = start(source, AVCaptureDevicePosition::front, delegate);
    ASSERT_TRUE(waitForFrames(6)) << "the sequence did not play";
    // Let the last deliveries through.
    waitUntil([&] { return delegate->metadata().size() >= 4; });
    rig.session->stopRunning();
    // Drains what is still queued, so a surplus delivery would show up in the count instead of
    // being missed.
    foundation::RunLoop::main().runUntilIdle();

    // The 270 x 480 crop of a 640 x 480 source scales by 8/3 to 720 x 1280, width first as
    // cv::Size takes it.
    for (const auto size : detector_->sizes()) EXPECT_EQ(size, cv::Size(720, 1280)) << "the upright picture";
    for (const auto type : detector_->types()) EXPECT_EQ(type, CV_8UC4);
    // Three frames with a face, then its going once; the two faceless frames after that
    // send nothing.
    const auto calls = delegate->metadata();
    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(calls[i].objects.size(), 1u);
        const auto& face = dynamic_cast<const AVMetadataFaceObject&>(*calls[i].objects[0]);
        // From upright picture to sensor is a quarter turn. The picture's y and height (0.2, 0.3)
        // become the sensor's x and width, and its x and width (0.25, 0.5) become y and height.
        EXPECT_TRUE(rectsNear(face.bounds(), {0.2, 0.25, 0.3, 0.5}));
        // An upright face has roll 270 in sensor space, so the detector's 30 gives 270 + 30 = 300.
        // The yaw passes through unchanged.
        EXPECT_DOUBLE_EQ(face.rollAngle(), 300) << "30 clockwise in the picture";
        EXPECT_DOUBLE_EQ(face.yawAngle(), 315);
    }
    EXPECT_TRUE(calls[3].objects.empty());

    auto frame = rig.session->latestFrame();
    ASSERT_FALSE(frame) << "a stopped session keeps no frame";
}

TEST_F(LiveCaptureBackendTest, TheSourceIsCentreCroppedToThePortraitShapeAndTurnedToTheSensor) {
    const auto source = writeSequence(1, 1);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = start(source, AVCaptureDevicePosition::back, delegate);
    ASSERT_TRUE(waitForFrames(1));
    // The detector having seen the frame does not mean the session already holds it, so this is a
    // second wait. The pointer is dereferenced just below.
    ASSERT_TRUE(waitUntil([&] { return rig.session->latestFrame() != nullptr; }));
    auto frame = rig.session->latestFrame();
    // The sensor picture lies on its side: the upright 720 x 1280 becomes 1280 wide and 720 high.
    EXPECT_EQ(frame->pixels.cols, 1280);
    EXPECT_EQ(frame->pixels.rows, 720);
    // 640 x 480 cropped to 270 x 480 around the centre: the green band (x < 100) is gone.
    cv::Mat green;
    // The crop keeps x 185 to 455 of the source, well clear of the band. The range accepts strong
    // green with little blue or red at any alpha, so leftover band pixels would be counted while
    // pure red ones are not.
    cv::inRange(frame->pixels, cv::Scalar(0, 200, 0, 0), cv::Scalar(60, 255, 60, 255), green);
    EXPECT_EQ(cv::countNonZero(green), 0);

    // A still of a live camera works like a scripted one.
    std::optional<int> orientation;
    rig.still->connectionWithMediaType(AVMediaTypeVideo)->setVideoOrientation(AVCaptureVideoOrientation::portrait);
    rig.still->captureStillImageAsynchronouslyFromConnection(
        rig.still->connectionWithMediaType(AVMediaTypeVideo), [&](CMSampleBufferRef b, auto) {
            // Without a buffer orientation stays empty, so the wait below runs out and the test
            // fails there.
            if (!b) return;
            orientation = CMCopyDictionaryOfAttachments(b, CMAttachmentMode::shouldPropagate)->at("Orientation").integer();
        });
    ASSERT_TRUE(waitUntil([&] { return orientation.has_value(); }));
    // EXIF orientation 6 tells a viewer to turn the stored picture 90 degrees clockwise, which
    // sets the landscape sensor pixels upright for portrait.
    EXPECT_EQ(orientation, 6);
    rig.session->stopRunning();
}

TEST_F(LiveCaptureBackendTest, AVideoFilePlaysTheSameWay) {
    const auto path = (dir_.path() / "clip.avi").string();
    {
        // The enclosing block destroys the writer before the backend opens the clip, because the
        // file is only completed when the writer is released. MJPEG is lossy, which the detector's
        // colour thresholds tolerate.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, cv::Size(640, 480));
        ASSERT_TRUE(writer.isOpened()) << "OpenCV cannot write MJPEG here";
        // The faces come last here, the reverse of writeSequence: frames 0 and 1 are blue and send
        // nothing, 2 and 3 are red and send one delivery each. No face goes away, so no empty
        // delivery follows.
        for (int i = 0; i < 4; ++i) writer.write(sourceFrame(i >= 2));
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    auto rig = start(path, AVCaptureDevicePosition::front, delegate);
    ASSERT_TRUE(waitForFrames(4)) << "the file did not play";
    waitUntil([&] { return delegate->metadata().size() >= 2; });
    rig.session->stopRunning();
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->metadata().size(), 2u) << "faces in the last two frames";
}

// The whole live path on a real photograph: the Haar detector finds the astronaut's
// face in the upright picture and the preview layer shows it where her face is drawn,
// mirrored for the front camera.
TEST_F(LiveCaptureBackendTest, ARealFaceReachesThePreviewWhereItIs) {
    std::string why;
    const cv::Mat photo = kavori::testing::readTestPhoto("astronaut.png", why);
    ASSERT_FALSE(photo.empty()) << why;
    // The number 000 makes the single photograph a one-picture sequence that matches the pattern
    // given to the backend below.
    ASSERT_TRUE(cv::imwrite((dir_.path() / "astronaut000.png").string(), photo));
    auto made = HaarFaceDetector::make();
    ASSERT_TRUE(made.hasValue()) << made.error().localizedDescription();
    std::shared_ptr<FaceDetector> haar = std::move(made).value();
    // 512 x 512 cut to 288 x 512 around the middle (x 112...400); her face is centred
    // near (224, 116) of the photograph, so at (0.389, 0.227) of the upright picture,
    // which fills a 360 x 640 layer exactly (scale 0.5 from 720 x 1280).
    const graphics::CGPoint expected{(224.0 - 112) / 288 * 360, 116.0 / 512 * 640};
    for (const auto position : {AVCaptureDevicePosition::back, AVCaptureDevicePosition::front}) {
        const bool front = position == AVCaptureDevicePosition::front;
        SCOPED_TRACE(front ? "front" : "back");
        // A new backend for each camera position starts the one-picture sequence afresh; the
        // detector is shared by both passes.
        backend_ = std::make_shared<LiveCaptureBackend>((dir_.path() / "astronaut%03d.png").string(), haar);
        CaptureBackends::use(backend_);
        auto session = AVCaptureSession::make();
        session->setSessionPreset(AVCaptureSessionPreset1280x720);
        AVCaptureDeviceRef camera;
        for (const auto& d : AVCaptureDevice::devices()) {
            if (d->position() == position) camera = d;
        }
        auto input = AVCaptureDeviceInput::deviceInputWithDevice(camera);
        ASSERT_TRUE(input.hasValue());
        session->addInput(input.value());
        auto metadata = AVCaptureMetadataOutput::make();
        auto queue = foundation::DispatchQueue::serial("metadata objects queue");
        auto delegate = std::make_shared<RecordingDelegate>();
        session->addOutput(metadata);
        metadata->setMetadataObjectsDelegate(delegate, queue);
        metadata->setMetadataObjectTypes({AVMetadataObjectTypeFace});
        auto layer = AVCaptureVideoPreviewLayer::layerWithSession(session);
        layer->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
        layer->setFrame({0, 0, 360, 640});
        session->startRunning();
        ASSERT_TRUE(waitUntil([&] { return !delegate->metadata().empty(); })) << "no face found";
        session->stopRunning();

        const auto calls = delegate->metadata();
        ASSERT_EQ(calls[0].objects.size(), 1u);
        const auto& face = dynamic_cast<const AVMetadataFaceObject&>(*calls[0].objects[0]);
        EXPECT_DOUBLE_EQ(face.rollAngle(), 270) << "an upright face";
        const auto shown = layer->transformedMetadataObjectForMetadataObject(calls[0].objects[0]);
        ASSERT_TRUE(shown);
        const auto b = shown->bounds();
        // Mirroring moves the expected centre from 140 to 360 - 140 = 220. The 80 points between
        // them exceed the tolerance of 25, so a missing or needless mirror fails the check.
        const double x = front ? 360 - expected.x : expected.x;
        EXPECT_NEAR(b.midX(), x, 25) << b.minX() << ", " << b.minY() << " " << b.width() << " x " << b.height();
        EXPECT_NEAR(b.midY(), expected.y, 35);
        // The width limits reject a box that is centred correctly but far too small or too large
        // for the face.
        EXPECT_GT(b.width(), 60);
        EXPECT_LT(b.width(), 200);
    }
}

TEST_F(LiveCaptureBackendTest, AWebcamServesAsBothCamerasWithoutATorchAndAMissingSourceFailsItsInput) {
    LiveCaptureBackend backend("/no/such/file.avi", nullptr);
    EXPECT_FALSE(backend.isAvailable());
    // Both cameras are listed even though the source cannot be opened; the failure appears only
    // when a stream is opened.
    const auto devices = backend.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].position, AVCaptureDevicePosition::front);
    EXPECT_EQ(devices[1].position, AVCaptureDevicePosition::back);
    EXPECT_FALSE(devices[0].hasTorch || devices[1].hasTorch);
    EXPECT_FALSE(backend.openStream(devices[0].uniqueID).hasValue());
    EXPECT_FALSE(backend.openStream("elsewhere#front").hasValue());
    // Locking succeeds without a torch, so the refusal on the next line concerns the torch and not
    // a missing lock.
    EXPECT_TRUE(backend.lockForConfiguration(devices[1].uniqueID).hasValue());
    EXPECT_FALSE(backend.setTorch(devices[1].uniqueID, AVCaptureTorchMode::on, 1).hasValue());
    EXPECT_EQ(backend.authorizationStatus(), AVAuthorizationStatus::authorized);
}

}  // namespace
