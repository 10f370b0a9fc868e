/*
 * Drives LMFrCameraFace against a scripted camera backend and checks detection, still capture,
 * errors, time-out, screen brightness and loading from a storyboard. The fixture puts a face
 * before both cameras; start() films a few frames so that the face box is filled, and a test then
 * asks for a still with capture() or captureOnce(). Answers arrive by separate ways: outcomes_
 * holds what the handler given to startCamera() hears, manual_ what the completion given to
 * capture() hears, and FakeScreen the detection verdicts. Many answers are queued, so a test has
 * to drain or advance frames before looking for them.
 */
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Face/LMFrCameraFace.h"
#include "avfoundation/AVCaptureDevice.h"
#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "imageio/JPEGCodec.h"
#include "support/CameraViewTest.h"
#include "support/CapturedFileChecks.h"
#include "support/LocationGuard.h"
#include "uikit/NSCoder.h"
#include "uikit/UIApplication.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIDevice.h"
#include "uikit/UIImageContentsOfFile.h"
#include "uikit/UIScreen.h"

using namespace kavori;
using avfoundation::AVAuthorizationStatus;
using avfoundation::AVCaptureDevicePosition;
using avfoundation::ScriptedFace;
using avfoundation::ScriptedScene;
using graphics::CGRect;

namespace {

// Keeps the verdicts in order of arrival, so calls.back() is the latest one. Tests clear the list
// before a step to be sure that what they read came from that step.
struct FakeScreen : LMFaceDetectionReceiver {
    struct Call {
        // In the order of isFaceDetected's parameters, because the override fills a Call by
        // position.
        bool faceDetected, isFaceTooBig, isCorrectOrientation;
    };
    void isFaceDetected(bool a, bool b, bool c) override { calls.push_back({a, b, c}); }
    std::vector<Call> calls;
};

// One answer to the completion passed to capture(). It is kept apart from outcomes_ so that a test
// can check that an answer given one way left the other way silent.
struct ManualOutcome {
    std::optional<foundation::Error> error;
    bool success = true;
    // Noted while the completion runs; asking later, from the test body, would say nothing about
    // the thread it was called on.
    bool onMain = false;
};

// Exposes the still hand-off, to feed it buffers the camera would not make.
class TestableFaceCamera : public LMFrCameraFace {
public:
    using LMFrCameraFace::LMFrCameraFace;
    using LMFrCameraParent::stillArrived;
};

// A face in the upright 720 x 1280 picture, at the left so that mirroring shows.
const CGRect kPictureFace{0.2, 0.4, 0.35, 0.2};

// Where that face shows in a 375 x 812 view filled with aspect fill (scale 812 / 1280,
// the picture's sides cut by 40.875 points), mirrored for the front camera.
CGRect expectedFaceBox(CGRect face, bool front) {
    // For kPictureFace the scaled picture is 456.75 points wide, so x = 0.2 * 456.75 - 40.875 =
    // 50.475 and the width is 0.35 * 456.75 = 159.86. Vertically nothing is cut: y = 0.4 * 812 =
    // 324.8 and the height is 162.4.
    const double s = 812.0 / 1280.0, cut = (720 * s - 375) / 2;
    CGRect r{face.origin.x * 720 * s - cut, face.origin.y * 1280 * s, face.size.width * 720 * s,
             face.size.height * 1280 * s};
    // Mirroring turns the distance to the right edge into the new x: 375 - 50.475 - 159.86 =
    // 164.66. Size and y stay, and since the two x values are over 100 points apart, a missing or
    // doubled mirroring cannot hide within the tolerance of near().
    if (front) r.origin.x = 375 - r.origin.x - r.size.width;
    return r;
}

::testing::AssertionResult near(CGRect a, CGRect b, double tolerance = 2) {
    // Origin and size are compared one by one, each allowed to be off by the tolerance in points.
    // The failure prints both rectangles, which a plain bool would not.
    if (std::abs(a.origin.x - b.origin.x) <= tolerance && std::abs(a.origin.y - b.origin.y) <= tolerance &&
        std::abs(a.size.width - b.size.width) <= tolerance && std::abs(a.size.height - b.size.height) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.origin.x << ", " << a.origin.y << ", " << a.size.width << ", "
                                         << a.size.height << ") is not near (" << b.origin.x << ", " << b.origin.y
                                         << ", " << b.size.width << ", " << b.size.height << ")";
}

std::string message(const foundation::Error& e) { return e.localizedDescription(); }

class FaceCameraTest : public kavori::testing::CameraViewTest {
protected:
    // Both cameras get the same face, so that a test may start either one. The screen is set to
    // 375 x 812 at scale 3 to agree with camera_'s frame and with the numbers in
    // expectedFaceBox(); changing one of them means changing all.
    FaceCameraTest() {
        useFrontCamera = true;
        for (auto position : {AVCaptureDevicePosition::front, AVCaptureDevicePosition::back}) {
            backend_->setScene(position, ScriptedScene{nullptr, {ScriptedFace{kPictureFace}}});
        }
        uikit::UIScreen::main().setBounds({0, 0, 375, 812});
        uikit::UIScreen::main().setScale(3);
    }
    // start(false) leaves useFrontCamera false, so the front camera is chosen again when a test
    // ends, even one that stopped at a failed assertion.
    ~FaceCameraTest() override { useFrontCamera = true; }

    // The lambda holds `this` and writes to manual_, so a completion made here must not be called
    // after the fixture is gone.
    LMFrCameraParent::ManualCaptureCompletion manualRecorder() {
        return [this](std::optional<foundation::Error> e, bool success) {
            manual_.push_back({std::move(e), success, foundation::RunLoop::isMainThread()});
        };
    }

    // One capture from the started camera as completionHandler receives it (the view
    // changed by `meanwhile` between the request and the still); none unless exactly one
    // result came.
    std::optional<foundation::Dictionary> captureOnce(const std::function<void()>& meanwhile = {}) {
        // Only outcomes_ is emptied; answers already in manual_ stay.
        outcomes_.clear();
        camera_->capture(manualRecorder());
        EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
        if (meanwhile) meanwhile();
        drain();
        EXPECT_EQ(outcomes_.size(), 1u);
        if (outcomes_.size() != 1) return std::nullopt;
        // Also empty when the single outcome is an error. outcomes_ is left filled, so the caller
        // can still look at that error.
        return outcomes_[0].result;
    }

    // Started as the face screen starts it, with the face in view for a few frames.
    void start(bool front = true) {
        // Set before startCamera(), which picks the camera by it.
        useFrontCamera = front;
        // faceVc does not own the receiver (it can be asked whether it has expired), so screen_
        // must keep it alive for as long as verdicts are expected.
        camera_->faceVc = screen_;
        camera_->areaOfInterest = camera_->bounds();
        camera_->startCamera(recorder());
        // Without these frames the face box would still be empty, and a capture would be refused
        // for want of a face.
        advanceFrames(3);
    }

    std::shared_ptr<TestableFaceCamera> camera_ = std::make_shared<TestableFaceCamera>(CGRect{0, 0, 375, 812});
    std::shared_ptr<FakeScreen> screen_ = std::make_shared<FakeScreen>();
    std::vector<ManualOutcome> manual_;
};

// Detection and the face box.

TEST_F(FaceCameraTest, AScriptedFaceReachesTheFaceBoxWhereThePreviewShowsIt) {
    for (bool front : {false, true}) {
        SCOPED_TRACE(front ? "front" : "back");
        // The second pass must not be satisfied by verdicts left over from the first.
        screen_->calls.clear();
        start(front);
        ASSERT_TRUE(camera_->faceFrameView);
        EXPECT_TRUE(near(camera_->faceFrameView->frame(), expectedFaceBox(kPictureFace, front)));
        // latestFaceFrame and the visible box must agree exactly, while the expected position
        // above allows for rounding on the way from the picture to the view.
        EXPECT_EQ(camera_->latestFaceFrame, camera_->faceFrameView->frame());
        ASSERT_FALSE(screen_->calls.empty());
        const auto last = screen_->calls.back();
        EXPECT_TRUE(last.faceDetected);
        EXPECT_FALSE(last.isFaceTooBig);
        EXPECT_TRUE(last.isCorrectOrientation);
        // Stopping lets the next pass build its session anew with the other camera.
        camera_->stopCamera();
    }
}

TEST_F(FaceCameraTest, AFaceThatLeavesClearsTheBoxAndIsReportedAsNoFace) {
    start();
    // The scene changes under a running session, so the following frames carry no face and must
    // undo what start() has put in the box.
    backend_->setScene(AVCaptureDevicePosition::front, ScriptedScene{nullptr, {}});
    advanceFrames(2);
    // The box view stays in place and only its frame becomes zero, so code that reads
    // faceFrameView need not expect it to vanish with the face.
    EXPECT_EQ(camera_->faceFrameView->frame(), graphics::CGRectZero);
    EXPECT_EQ(camera_->latestFaceFrame, graphics::CGRectZero);
    ASSERT_FALSE(screen_->calls.empty());
    EXPECT_FALSE(screen_->calls.back().faceDetected);
}

TEST_F(FaceCameraTest, VerdictsTakenInLandscapeOrLyingFlatHaveTheWrongOrientation) {
    struct Case {
        uikit::UIDeviceOrientation device;
        bool passes;
    };
    using O = uikit::UIDeviceOrientation;
    const Case cases[] = {{O::unknown, true},        {O::portrait, true},  {O::portraitUpsideDown, true},
                          {O::landscapeLeft, false}, {O::landscapeRight, false}, {O::faceUp, false},
                          {O::faceDown, false}};
    // The camera is not started here: the verdicts are handed straight to
    // faceDetectionResultIfNeeded(), so exactly one call per case can be expected.
    camera_->faceVc = screen_;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.device));
        screen_->calls.clear();
        // The third argument below is true in each case, so a false in the received
        // isCorrectOrientation can come only from this orientation. The other two flags must pass
        // through unchanged.
        camera_->deviceOrientation = c.device;
        camera_->faceDetectionResultIfNeeded(true, true, true);
        ASSERT_EQ(screen_->calls.size(), 1u);
        EXPECT_TRUE(screen_->calls[0].faceDetected);
        EXPECT_TRUE(screen_->calls[0].isFaceTooBig);
        EXPECT_EQ(screen_->calls[0].isCorrectOrientation, c.passes);
    }
    // The refresh reads the device's orientation.
    uikit::UIDevice::current().setOrientation(O::faceUp);
    // Until this refresh the view judges by its stored deviceOrientation, which the loop above
    // relied on when it wrote the field directly.
    camera_->deviceOrientationChanged();
    EXPECT_EQ(camera_->deviceOrientation, O::faceUp);

    // With no receiver a verdict is dropped quietly, so the view may outlive the screen that
    // listens to it.
    camera_->faceVc.reset();
    screen_->calls.clear();
    camera_->faceDetectionResultIfNeeded(true, false, true);
    EXPECT_TRUE(screen_->calls.empty());
}

TEST_F(FaceCameraTest, SmallPhonesTakeFacesUpTo65Percent) {
    struct Case {
        uikit::UIUserInterfaceIdiom idiom;
        CGRect bounds;
        double scale;
        double maximum;
    };
    using I = uikit::UIUserInterfaceIdiom;
    // Height times scale separates the phones: 568 * 2 = 1136 and 480 * 2 = 960 give 65, while 667
    // * 2 = 1334 and 812 * 3 = 2436 give 55. The last row has the 1136 pixels of the first but is
    // a tablet, so the size alone does not decide.
    const Case cases[] = {
        {I::phone, {0, 0, 320, 568}, 2, 65},  // 1136 pixels high
        {I::phone, {0, 0, 320, 480}, 2, 65},  // 960
        {I::phone, {0, 0, 375, 667}, 2, 55},
        {I::phone, {0, 0, 375, 812}, 3, 55},
        {I::pad, {0, 0, 320, 568}, 2, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bounds.size.height * c.scale);
        uikit::UIDevice::current().setUserInterfaceIdiom(c.idiom);
        uikit::UIScreen::main().setBounds(c.bounds);
        uikit::UIScreen::main().setScale(c.scale);
        // The limit is worked out at each start, so the changed idiom and screen take effect
        // without a stop in between.
        camera_->startCamera(recorder());
        EXPECT_EQ(camera_->MaximumFaceFramePercentage, c.maximum);
    }
}

// Starting, twice, and stopping.

TEST_F(FaceCameraTest, StartingTwiceKeepsTheSessionAndOneObserverOfEachKind) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Counted before the start and compared as a difference, because observers other than this
    // view may already be listening for the orientation. The counts for the application's
    // notifications are checked as absolute numbers instead.
    const auto orientationObservers = center.observerCount(uikit::UIDeviceOrientationDidChangeNotification);
    start();
    // Session and box of the first start are remembered because the second start treats them
    // differently: the session must survive it, the box must be replaced.
    const auto session = camera_->captureSession;
    const auto firstBox = camera_->faceFrameView;
    EXPECT_TRUE(session->isRunning());
    camera_->startCamera(recorder());
    EXPECT_EQ(camera_->captureSession, session);
    EXPECT_NE(camera_->faceFrameView, firstBox) << "the overlay is rebuilt";
    EXPECT_FALSE(firstBox->superview()) << "the old face box does not stay behind";
    // A second start that registered again without removing the first observer would give + 2
    // here, and each notification would then be handled twice.
    EXPECT_EQ(center.observerCount(uikit::UIDeviceOrientationDidChangeNotification), orientationObservers + 1);
    EXPECT_EQ(center.observerCount(uikit::UIApplicationWillResignActiveNotification), 1u);
    EXPECT_EQ(center.observerCount(uikit::UIApplicationDidBecomeActiveNotification), 1u);
    EXPECT_FALSE(camera_->onPause);
    EXPECT_FALSE(camera_->hideFaceBox);

    camera_->stopCamera();
    EXPECT_TRUE(camera_->onPause);
    EXPECT_TRUE(camera_->hideFaceBox);
    EXPECT_FALSE(session->isRunning());
    // The old session is emptied as well as halted, so it no longer holds the camera when a later
    // start builds another.
    EXPECT_TRUE(session->inputs().empty());
    EXPECT_FALSE(camera_->previewLayer);
    EXPECT_TRUE(camera_->layer()->sublayers().empty());
    EXPECT_EQ(center.observerCount(uikit::UIDeviceOrientationDidChangeNotification), orientationObservers);
    EXPECT_EQ(center.observerCount(uikit::UIApplicationWillResignActiveNotification), 0u);

    // A start after a stop builds a new session.
    camera_->startCamera(recorder());
    // Restarting must not reuse the stopped session, whose inputs were removed above.
    EXPECT_NE(camera_->captureSession, session);
    EXPECT_TRUE(camera_->captureSession->isRunning());
    EXPECT_TRUE(camera_->getlocalImagePaths().empty());
    EXPECT_TRUE(outcomes_.empty());
}

TEST_F(FaceCameraTest, FilmsWithTheCameraThatUseFrontCameraNames) {
    for (bool front : {true, false}) {
        start(front);
        EXPECT_EQ(camera_->captureSession->cameraPosition(),
                  front ? AVCaptureDevicePosition::front : AVCaptureDevicePosition::back);
        camera_->stopCamera();
    }
    // No camera at that position: error 5 with its default text.
    backend_->setCameras({{"only-front", "Front", AVCaptureDevicePosition::front}});
    // The frames that start() advances are enough for the queued error to arrive, so no drain() is
    // needed before looking at it.
    start(false);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].error->code, 5);
    EXPECT_EQ(message(*outcomes_[0].error), "Error setting up camera");
}

TEST_F(FaceCameraTest, ACameraThatCannotBeOpenedIsError5) {
    // The camera exists and is found, but opening it fails. This ends in the same code 5 as having
    // no camera at all.
    backend_->updateCamera("scripted-front", [](auto& c) { c.failsToOpen = true; });
    camera_->startCamera(recorder());
    EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].error->code, 5);
    EXPECT_FALSE(outcomes_[0].result);
    EXPECT_TRUE(outcomes_[0].onMain);
}

// Permission.

TEST_F(FaceCameraTest, EachPermissionCheckReportsItsOwnAnswerOnTheMainQueue) {
    for (const auto& c : permissionCases()) {
        SCOPED_TRACE(c.name);
        backend_->setAuthorization(c.status, c.grantsWhenAsked);
        // A fresh view for each case, so that neither a session nor a granted permission
        // remembered by an earlier view can affect the answer.
        auto camera = LMFrCameraFace::make({0, 0, 375, 812});
        outcomes_.clear();
        camera->startCamera(recorder());
        EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
        drain();
        // Even a refused start leaves a captureSession to ask, only one that is not running; the
        // check would otherwise go through a null pointer.
        EXPECT_EQ(camera->captureSession->isRunning(), c.films);
        if (c.films) {
            EXPECT_TRUE(outcomes_.empty());
            EXPECT_FALSE(camera->onPause);
            EXPECT_FALSE(camera->hideFaceBox);
            EXPECT_TRUE(camera->previewLayer);
        } else {
            ASSERT_EQ(outcomes_.size(), 1u);
            EXPECT_EQ(outcomes_[0].error->code, 4);
            EXPECT_EQ(message(*outcomes_[0].error), "User denied camera permission");
            EXPECT_FALSE(outcomes_[0].result);
            EXPECT_TRUE(outcomes_[0].onMain);
        }
        camera->stopCamera();
    }
}

TEST_F(FaceCameraTest, EveryStartWhileAccessIsUndeterminedAsksAndHearsItsOwnRefusal) {
    backend_->setAuthorization(AVAuthorizationStatus::notDetermined, false);
    camera_->startCamera(recorder());
    // Both starts are made before the loop runs. The user is asked once, yet each start must get
    // its own error 4, hence one request and two outcomes.
    camera_->startCamera(recorder());
    drain();
    EXPECT_EQ(backend_->accessRequestCount(), 1u) << "the second start finds the status denied";
    EXPECT_EQ(outcomes_.size(), 2u);
    for (const auto& o : outcomes_) EXPECT_EQ(o.error->code, 4);
}

// Still capture.

TEST_F(FaceCameraTest, ACaptureSavesTheFaceAndReportsTheImagesOnce) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "with the full image" : "face only");
        outcomes_.clear();
        camera_->shouldReturnFullImageUrl = full;
        start();
        camera_->capture(manualRecorder());
        // hideFaceBox is set inside the call, which marks the capture as under way before the
        // still arrives. The box's frame is copied to faceFrame at the same moment.
        EXPECT_TRUE(camera_->hideFaceBox);
        EXPECT_EQ(camera_->faceFrame, camera_->faceFrameView->frame());
        EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
        drain();
        ASSERT_EQ(outcomes_.size(), 1u);
        // A successful capture is reported only through the handler given to startCamera(); the
        // completion given to capture() is not called.
        EXPECT_TRUE(manual_.empty());
        const Outcome& o = outcomes_[0];
        EXPECT_TRUE(o.onMain);
        ASSERT_FALSE(o.error);
        ASSERT_TRUE(o.result);
        const auto& images = *o.result;
        for (const char* key : {"imageData", "fullImageData"}) {
            ASSERT_TRUE(foundation::find(images, key)) << key;
            ASSERT_TRUE(foundation::find(images, key)->bytes()) << key;
        }
        ASSERT_TRUE(foundation::find(images, "faceCrop"));
        EXPECT_TRUE(foundation::find(images, "faceCrop")->objectAs<graphics::UIImage>());
        const foundation::Value* uri = foundation::find(images, "imageUri");
        // imageUri is an array holding one path, whereas fullImageUri below is a plain string.
        // Readers of the dictionary depend on this difference.
        ASSERT_TRUE(uri && uri->array() && uri->array()->size() == 1);
        const std::string path = *uri->array()->at(0).string();
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::path(path).parent_path(), documents_.path());
        const foundation::Value* fullUri = foundation::find(images, "fullImageUri");
        if (full) {
            ASSERT_TRUE(fullUri && fullUri->string());
            EXPECT_TRUE(std::filesystem::exists(*fullUri->string()));
            EXPECT_NE(*fullUri->string(), path);
        } else {
            // When the full image was not asked for, the key is absent rather than present with an
            // empty value.
            EXPECT_FALSE(fullUri);
        }
        // Capturing: no verdicts until detection is reset.
        const auto verdicts = screen_->calls.size();
        // Frames keep coming after the capture, but the number of verdicts must stand still.
        advanceFrames(3);
        EXPECT_EQ(screen_->calls.size(), verdicts);
        camera_->stopCamera();
    }
}

// A file that cannot be opened gives no bytes and no error, so a caller comparing contents should
// first make sure that it expects some.
foundation::Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns a reference into `images`, valid only while that dictionary lives. For a missing key or
// a value of another kind it refers to the static empty object, which outlives the call.
const foundation::Bytes& bytesAt(const foundation::Dictionary& images, const char* key) {
    static const foundation::Bytes none;
    const foundation::Value* value = foundation::find(images, key);
    return value && value->bytes() ? *value->bytes() : none;
}

// Each step of the way to the path is checked, so a result of another shape gives an empty string
// instead of a null access.
std::string faceFileOf(const foundation::Dictionary& images) {
    const foundation::Value* uri = foundation::find(images, "imageUri");
    return uri && uri->array() && !uri->array()->empty() && uri->array()->at(0).string() ? *uri->array()->at(0).string()
                                                                                         : "";
}

TEST_F(FaceCameraTest, TheFaceFileCarriesTheCapturesMetadataWithoutOrientationAndTheFullFrameThePreparedBytes) {
    const location::CLLocation position{{-33.45, -70.66}, 520};
    // In place before start() and until the test ends, so that the still is taken while this
    // position is the current one.
    const kavori::testing::LocationGuard where(position);
    camera_->shouldReturnFullImageUrl = true;
    start();
    const auto images = captureOnce();
    ASSERT_TRUE(images);
    const std::string face = faceFileOf(*images);
    EXPECT_TRUE(kavori::testing::carriesCaptureMetadata(face, position));
    // Only the metadata is rewritten: the face crop's pixels are those prepared.
    auto savedFace = uikit::UIImageContentsOfFile(face);
    auto preparedFace = imageio::JPEGCodec::decode(bytesAt(*images, "imageData"));
    ASSERT_TRUE(savedFace && preparedFace);
    // The norm is the largest difference of any pixel, so 0 means that the saved and the prepared
    // picture agree everywhere. Had the metadata been added by encoding the pixels again, small
    // differences would show.
    EXPECT_EQ(cv::norm(savedFace->bitmap(), preparedFace->bitmap(), cv::NORM_INF), 0);

    // The whole frame is written as prepared, byte for byte.
    const foundation::Value* full = foundation::find(*images, "fullImageUri");
    ASSERT_TRUE(full && full->string());
    // Needed because fileBytes() and bytesAt() both give empty results on failure, and two empty
    // results would compare equal below.
    EXPECT_FALSE(bytesAt(*images, "fullImageData").empty());
    EXPECT_EQ(fileBytes(*full->string()), bytesAt(*images, "fullImageData"));
}

TEST_F(FaceCameraTest, TheStillIsCutByTheFaceBoxAndBoundsOfTheMomentItWasAskedFor) {
    start();
    const auto asTaken = captureOnce();
    ASSERT_TRUE(asTaken);
    camera_->stopCamera();

    // The same again, with the face box and the view changed before the still arrives.
    start();
    // The changes run after capture() has returned and before the still is delivered. A crop that
    // read the view at delivery would use the small box and the smaller bounds.
    const auto changed = captureOnce([&] {
        camera_->faceFrameView->setFrame({10, 20, 60, 60});
        // Both the box view and the stored copy are moved, so neither can be the source of the
        // crop once the request was made.
        camera_->faceFrame = {10, 20, 60, 60};
        camera_->setFrame({0, 0, 300, 500});
    });
    ASSERT_TRUE(changed);
    const auto before = imageio::JPEGCodec::decode(bytesAt(*asTaken, "imageData"));
    const auto after = imageio::JPEGCodec::decode(bytesAt(*changed, "imageData"));
    ASSERT_TRUE(before && after);
    // Asserted first because cv::norm needs pictures of equal size; a different crop would usually
    // fail already here.
    ASSERT_EQ(after->size(), before->size());
    EXPECT_LE(cv::norm(after->bitmap(), before->bitmap(), cv::NORM_INF), 8) << "the same part of the picture";
}

TEST_F(FaceCameraTest, TheFaceBoxIsInvisibleTwoPointsOnAPhoneAndFourOnATablet) {
    // Checked before any start, so the clear colour found in the loop is known to be set by
    // starting.
    EXPECT_NE(camera_->faceFrameBorderColor, graphics::UIColor::clear()) << "the base view's colour, until started";
    const std::pair<uikit::UIUserInterfaceIdiom, double> idioms[] = {{uikit::UIUserInterfaceIdiom::phone, 2},
                                                                     {uikit::UIUserInterfaceIdiom::pad, 4}};
    for (const auto& [idiom, width] : idioms) {
        SCOPED_TRACE(width);
        uikit::UIDevice::current().setUserInterfaceIdiom(idiom);
        start();
        ASSERT_TRUE(camera_->faceFrameView);
        EXPECT_EQ(camera_->faceFrameView->layer()->borderColor, graphics::UIColor::clear());
        EXPECT_EQ(camera_->faceFrameView->layer()->borderWidth, width);
        // Clear colour hides the box, but its frame is still used as the crop for the still, so it
        // has to be filled as before.
        EXPECT_NE(camera_->faceFrameView->frame(), graphics::CGRectZero) << "it still carries the face";
        camera_->stopCamera();
    }
}

// Files may grow only to `bytes` while it lives; a write beyond fails (as on a full disk)
// instead of ending the process.
class FileSizeLimit {
public:
    // Both the limit and the signal handling belong to the whole process, so while this lives
    // other files written by the test program are limited too. Keep its scope small.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write fails with an error instead. It is ignored before the limit is
        // lowered, so there is no moment with the limit but without this protection.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        // Only the soft limit is lowered. A lowered hard limit could not be raised again by an
        // ordinary process, and the destructor could not undo it.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in reverse order: the limit is lifted first, and only then does the signal get its
    // earlier handling back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    // A copy would restore the old values when it is destroyed, lifting the limit while the first
    // object still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
};

// Counts regular files directly in the folder, without going into subfolders; each true adds 1. A
// folder that does not exist makes the iterator throw.
std::size_t filesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.is_regular_file();
    return count;
}

TEST_F(FaceCameraTest, WhenOnlyTheFullFrameCannotBeWrittenTheFaceFileGoesToo) {
    camera_->shouldReturnFullImageUrl = true;
    start();
    const auto images = captureOnce();
    ASSERT_TRUE(images);
    // The first capture runs without a limit just to learn the two sizes, from which the limit for
    // the second one is worked out.
    const auto faceSize = std::filesystem::file_size(faceFileOf(*images));
    const auto fullSize = bytesAt(*images, "fullImageData").size();
    // The limit below lies midway between 5/4 of the face file and the full frame. With 40000 and
    // 100000 bytes it is (50000 + 100000) / 2 = 75000, so the face fits and the frame does not.
    // Sizes closer than this check allows would leave too little room on either side.
    ASSERT_LT(faceSize * 3 / 2, fullSize) << "the frame must be the larger file for this test";
    camera_->stopCamera();
    const std::size_t before = filesIn(documents_.path());

    start();
    {
        // Room for the face file, not for the frame.
        const FileSizeLimit roomForTheFace((faceSize * 5 / 4 + fullSize) / 2);
        // The limit ends with this block, before the assertions that follow. captureOnce() gives
        // nothing for an error but leaves it in outcomes_ to be checked.
        EXPECT_FALSE(captureOnce());
    }
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_TRUE(outcomes_[0].error);
    EXPECT_EQ(outcomes_[0].error->code, 2);
    EXPECT_FALSE(outcomes_[0].result);
    // The face file can be written under the limit, so an unchanged count means that it was
    // removed again once the full frame had failed.
    EXPECT_EQ(filesIn(documents_.path()), before) << "no face file without its frame";
}

TEST_F(FaceCameraTest, AFaceGoneByTheStillAnswersTheManualCaptureWith300AndRestartsDetection) {
    start();
    camera_->capture(manualRecorder());
    // Set after capture() has accepted the request, so it is the second look at the count, when
    // the still arrives, that turns the picture down.
    camera_->metaObjCount->setValue(0);  // the metadata thread has just counted no face
    drain();
    EXPECT_TRUE(outcomes_.empty()) << "completionHandler hears nothing";
    ASSERT_EQ(manual_.size(), 1u);
    EXPECT_EQ(manual_[0].error->code, 300);
    EXPECT_EQ(message(*manual_[0].error), "Face could not be detected");
    EXPECT_FALSE(manual_[0].success);
    EXPECT_TRUE(manual_[0].onMain);
    // Both flags must be back to their filming state, or no further verdicts would come and the
    // user could not try again.
    EXPECT_FALSE(camera_->hideFaceBox);
    EXPECT_FALSE(camera_->onPause);
    // Detection goes on.
    screen_->calls.clear();
    advanceFrames(2);
    EXPECT_FALSE(screen_->calls.empty());
}

TEST_F(FaceCameraTest, APictureThatCannotBePreparedIsAnsweredLikeOneWithoutAFace) {
    start();
    // A face box far outside the picture leaves nothing to crop.
    camera_->faceFrameView->setFrame({-5000, -5000, 120, 120});
    // The face is still counted, so capture() accepts the request, and the failure comes only
    // later, when the crop is made. Hence the answer needs the drain() below.
    camera_->capture(manualRecorder());
    drain();
    EXPECT_TRUE(outcomes_.empty());
    ASSERT_EQ(manual_.size(), 1u);
    EXPECT_EQ(manual_[0].error->code, 300);
    EXPECT_FALSE(camera_->hideFaceBox) << "detection is not left hidden";
}

TEST_F(FaceCameraTest, AStillAfterAPauseReportsNothing) {
    start();
    camera_->capture(manualRecorder());
    // The request is already under way when the pause comes. Its still is dropped: neither way of
    // answering hears of it and no file is left.
    camera_->pauseFR();
    drain();
    advanceFrames(2);
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_TRUE(manual_.empty());
    EXPECT_TRUE(std::filesystem::is_empty(documents_.path()));

    // The same after a stop.
    camera_->resumeFR();
    // Lets detection see the face again after the pause, since a capture without a face would be
    // refused at once and put a 300 in manual_.
    advanceFrames(2);
    camera_->capture(manualRecorder());
    camera_->stopCamera();
    drain();
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_TRUE(manual_.empty());
}

TEST_F(FaceCameraTest, StillFailuresAreError2WithTheirOwnTexts) {
    // Both stills are handed to stillArrived() directly, each with a context taken at that moment,
    // as the camera itself would deliver neither a missing buffer nor broken bytes.
    start();
    // No picture: the still output delivers no buffer.
    camera_->stillArrived(nullptr, manualRecorder(), camera_->captureContext());
    // A still that does not decode.
    camera_->stillArrived(avfoundation::CMSampleBuffer::makeStill({0xFF, 0xD8, 0x00, 0x01}, {}, {}), manualRecorder(),
                          camera_->captureContext());
    drain();
    ASSERT_EQ(outcomes_.size(), 2u);
    for (const auto& o : outcomes_) {
        EXPECT_EQ(o.error->code, 2);
        // Differs from the text checked further down only in the capital I. The comparison is
        // exact, so the two texts must not be merged into one.
        EXPECT_EQ(message(*o.error), "Error capturing Image");
        EXPECT_FALSE(o.result);
    }
    outcomes_.clear();

    // No connection: the session lost its camera.
    camera_->stopCamera();
    // Called directly because stopCamera() leaves the view paused, and capture() ignores requests
    // while paused, so it would not get as far as the missing connection.
    camera_->captureStillImage(manualRecorder());
    EXPECT_TRUE(outcomes_.empty()) << "never inside the call";
    drain();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].error->code, 2);
    EXPECT_EQ(message(*outcomes_[0].error), "Error capturing image");
    EXPECT_TRUE(manual_.empty());
}

TEST_F(FaceCameraTest, AFileThatCannotBeWrittenIsError2AndNoResult) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "with the full image" : "face only");
        outcomes_.clear();
        camera_->shouldReturnFullImageUrl = full;
        start();
        // Documents under a plain file: nothing can be written there.
        const auto blocker = documents_.path() / "file";
        std::ofstream(blocker) << "x";
        // Swapped only after the camera has started, so that just the writing of the capture meets
        // the blocked folder. No directory can be created beneath a plain file.
        foundation::FileManager::defaultManager().setDocumentsDirectory(blocker / "Documents");
        camera_->capture(manualRecorder());
        drain();
        ASSERT_EQ(outcomes_.size(), 1u);
        EXPECT_EQ(outcomes_[0].error->code, 2);
        EXPECT_FALSE(outcomes_[0].result);
        EXPECT_TRUE(manual_.empty());
        camera_->stopCamera();
        // Put back before the next pass and before the fixture ends, as the file manager is shared
        // with the other tests.
        foundation::FileManager::defaultManager().setDocumentsDirectory(documents_.path());
        std::filesystem::remove(blocker);
    }
}

TEST_F(FaceCameraTest, AManualCaptureWithoutAFaceIsRefusedAtOnceAndWhilePausedIgnored) {
    backend_->setScene(AVCaptureDevicePosition::front, ScriptedScene{nullptr, {}});
    start();
    camera_->capture(manualRecorder());
    // Checked before any drain(): unlike the other answers this one comes synchronously, so a
    // caller must be ready for its completion to run before capture() returns.
    ASSERT_EQ(manual_.size(), 1u) << "answered inside the call";
    EXPECT_EQ(manual_[0].error->code, 300);
    EXPECT_EQ(message(*manual_[0].error), "Face could not be detected");
    EXPECT_FALSE(manual_[0].success);
    EXPECT_FALSE(camera_->hideFaceBox) << "still detecting";

    manual_.clear();
    camera_->pauseFR();
    // While paused the request is dropped without an error, so the completion is not called at
    // all. A caller must not wait for it.
    camera_->capture(manualRecorder());
    camera_->resumeFR();
    // Puts the view in the state of a capture under way, in which a second request is ignored just
    // like one made while paused.
    camera_->hideFaceBox = true;
    camera_->capture(manualRecorder());
    drain();
    EXPECT_TRUE(manual_.empty());
    EXPECT_TRUE(outcomes_.empty());
}

// Time-out.

TEST_F(FaceCameraTest, TheTimeoutKeepsWholeSecondsAndArmsOnlyFromOne) {
    struct Case {
        std::int64_t milliseconds;
        std::int64_t seconds;
    };
    // Whole seconds are cut toward zero, not rounded: 1999 gives 1, -1 gives 0 and -2500 gives -2.
    // Values below one second, negative ones included, are stored but start no timer.
    const Case cases[] = {{1999, 1}, {1000, 1}, {999, 0}, {0, 0}, {-1, 0}, {-2500, -2}, {3000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        // Starts each case with an empty loop, so that the count of timers checked below belongs
        // to this call alone.
        foundation::RunLoop::main().reset();
        camera_->setTimeout(c.milliseconds);
        EXPECT_EQ(camera_->timeout, c.seconds);
        EXPECT_EQ(foundation::RunLoop::main().pendingTimerCount(), c.seconds >= 1 ? 1u : 0u);
    }
}

TEST_F(FaceCameraTest, TheTimeoutClearsTheFaceBoxEveryTimeoutSecondsAndTellsOnlyTheConsole) {
    backend_->setScene(AVCaptureDevicePosition::front, ScriptedScene{nullptr, {}});
    start();
    camera_->setTimeout(2000);
    // The scene has no face, so the box is filled by hand. No frames are advanced after this,
    // which leaves the time-out as the only thing that can clear it.
    camera_->faceFrameView->setFrame({10, 10, 100, 100});
    screen_->calls.clear();

    ::testing::internal::CaptureStdout();
    // At 1.9 of 2 seconds nothing has happened yet; the next 0.2 seconds pass the mark.
    foundation::RunLoop::main().advance(foundation::seconds(1.9));
    EXPECT_EQ(camera_->faceFrameView->frame(), (CGRect{10, 10, 100, 100}));
    foundation::RunLoop::main().advance(foundation::seconds(0.2));
    EXPECT_EQ(camera_->faceFrameView->frame(), graphics::CGRectZero);
    camera_->faceFrameView->setFrame({10, 10, 100, 100});
    // The timer repeats: now 4.1 seconds have gone by since setTimeout(), and the second firing,
    // at 4, must clear the refilled box.
    foundation::RunLoop::main().advance(foundation::seconds(2));
    EXPECT_EQ(camera_->faceFrameView->frame(), graphics::CGRectZero);
    // Paused: the time-out is off.
    camera_->pauseFR();
    // Room for three more firings, so the two printed lines checked below show that pausing
    // stopped them.
    foundation::RunLoop::main().advance(foundation::seconds(6));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Timeout error\nTimeout error\n");
    EXPECT_TRUE(screen_->calls.empty());
    EXPECT_TRUE(outcomes_.empty());

    // While a capture is under way the time-out fires but does nothing.
    camera_->resumeFR();
    // Set by hand to stand for a capture, during which the box and the console must both be left
    // alone.
    camera_->hideFaceBox = true;
    ::testing::internal::CaptureStdout();
    foundation::RunLoop::main().advance(foundation::seconds(2.1));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Brightness.

TEST_F(FaceCameraTest, BrightnessIsRaisedWhileFilmingAndTheUsersBrightnessComesBack) {
    auto& screen = uikit::UIScreen::main();
    auto& app = uikit::UIApplication::shared();
    // 0.4 is the user's own brightness, to which each step that gives up full brightness must
    // return.
    screen.setBrightness(0.4);
    struct Step {
        const char* what;
        std::function<void()> action;
        double brightness;
    };
    // Order matters, as each step starts from the state that the one before it left. The second
    // start is the delicate one: the screen is then already at 1.0, and saving that value would
    // lose the user's 0.4 for good.
    const Step steps[] = {
        {"start", [&] { camera_->startCamera(recorder()); }, 1.0},
        {"start again at full brightness", [&] { camera_->startCamera(recorder()); }, 1.0},
        {"resign active", [&] { app.sendWillResignActive(); }, 0.4},
        {"become active", [&] { app.sendDidBecomeActive(); }, 1.0},
        {"terminate", [&] { app.sendWillTerminate(); }, 0.4},
        {"become active", [&] { app.sendDidBecomeActive(); }, 1.0},
        {"disable", [&] { camera_->enableDisableFullBrightness(false); }, 0.4},
        {"resign while disabled", [&] { app.sendWillResignActive(); }, 0.4},
        {"become active while disabled", [&] { app.sendDidBecomeActive(); }, 0.4},
        {"enable", [&] { camera_->enableDisableFullBrightness(true); }, 1.0},
        {"enable again", [&] { camera_->enableDisableFullBrightness(true); }, 1.0},
        {"stop", [&] { camera_->stopCamera(); }, 0.4},
        {"after the stop nothing is observed", [&] { app.sendDidBecomeActive(); }, 0.4},
    };
    for (const auto& step : steps) {
        step.action();
        // Checked straight after the action with no drain(), so the brightness has to change
        // inside the call or notification.
        EXPECT_DOUBLE_EQ(screen.brightness(), step.brightness) << step.what;
        EXPECT_DOUBLE_EQ(camera_->oldScreenBrightness, 0.4) << step.what;
    }
}

TEST_F(FaceCameraTest, ASavedFullBrightnessIsKeptByDisablingButRestoredByStopping) {
    auto& screen = uikit::UIScreen::main();
    screen.setBrightness(1.0);
    camera_->startCamera(recorder());
    // A user whose screen was already at its brightest has 1.0 saved, which makes the saved value
    // the same as the raised one.
    EXPECT_DOUBLE_EQ(camera_->oldScreenBrightness, 1.0);
    screen.setBrightness(0.7);  // the user dims the screen
    // With 1.0 saved there is nothing lower to go back to, so disabling leaves the 0.7 that the
    // user has chosen since.
    camera_->enableDisableFullBrightness(false);
    EXPECT_DOUBLE_EQ(screen.brightness(), 0.7);
    camera_->stopCamera();
    // Stopping restores the saved value whatever the screen shows and even though full brightness
    // was disabled before.
    EXPECT_DOUBLE_EQ(screen.brightness(), 1.0);

    // Without full brightness a start leaves the screen alone.
    screen.setBrightness(0.3);
    // Full brightness stays disabled across the stop. Because the stop below ends at 0.3 and not
    // at the earlier 1.0, the new run must not restore the value saved by the first one.
    camera_->startCamera(recorder());
    EXPECT_DOUBLE_EQ(screen.brightness(), 0.3);
    camera_->stopCamera();
    EXPECT_DOUBLE_EQ(screen.brightness(), 0.3);
}

// The storyboard.

TEST_F(FaceCameraTest, TheStoryboardMakesTheViewWhichStartsItsCameraOnLoad) {
    // The class is looked up by its name, as a storyboard stores it, so renaming the class or its
    // registration would break loading.
    const auto* factory = uikit::UIClassRegistry::shared().viewFactory("LMFrCameraFace");
    ASSERT_TRUE(factory);
    uikit::NSCoder coder("camera", "LMFrCameraFace", {{"frame", foundation::Array{0, 0, 300, 300}}}, nullptr);
    auto view = std::dynamic_pointer_cast<LMFrCameraFace>((*factory)(coder));
    ASSERT_TRUE(view);
    // A view made from a storyboard begins paused and without a receiver; nothing is filmed until
    // awakeFromNib() runs.
    EXPECT_TRUE(view->onPause);
    EXPECT_FALSE(view->hideFaceBox);
    EXPECT_TRUE(view->faceVc.expired());
    view->awakeFromNib();
    EXPECT_TRUE(view->captureSession->isRunning());
    EXPECT_TRUE(view->faceFrameView);
    EXPECT_EQ(view->metadataObjectsQueue->label(), "metadata objects queue");
    // This view is not camera_, so the test stops it itself instead of leaving a running session
    // behind.
    view->stopCamera();
}

}  // namespace

namespace {

// On real queues, as in production: metadata on its own thread, stills prepared off the
// main thread, every completion back on it.
TEST_F(FaceCameraTest, OnRealQueuesACaptureIsReportedOnTheMainThread) {
    // Gives up the fixture's deterministic scheduling. From here on threads really run side by
    // side, so the test waits for conditions with a time limit instead of calling drain().
    deterministic_.reset();
    // Made after the reset instead of using camera_, which was built while deterministic_ was
    // still in force.
    auto camera = LMFrCameraFace::make({0, 0, 375, 812});
    camera->areaOfInterest = camera->bounds();
    camera->startCamera(recorder());
    auto& loop = foundation::RunLoop::main();
    // Each check moves the loop's time on by one frame interval, so frames go on being made while
    // the test waits. The face may need several of them, as detection runs on another thread.
    const auto faceInBox = [&] {
        loop.advance(backend_->frameInterval());
        return camera->faceFrameView->frame() != graphics::CGRectZero;
    };
    ASSERT_TRUE(loop.runUntil(faceInBox, std::chrono::seconds(10))) << "no face reached the face box";
    camera->capture(manualRecorder());
    // Waits for outcomes_ alone: had the capture been refused through manual_, this would run out
    // of time and fail rather than hang.
    ASSERT_TRUE(loop.runUntil([&] { return !outcomes_.empty(); }, std::chrono::seconds(20)))
        << "the capture was never reported";
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].onMain);
    EXPECT_TRUE(outcomes_[0].result);
    EXPECT_TRUE(manual_.empty());
    camera->stopCamera();
}

}  // namespace
