#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/KavoriSDK.h"
#include "GesturePoses.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/DeterministicQueues.h"
#include "foundation/FileManager.h"
#include "support/HostCalls.h"
#include "support/TempDir.h"
#include "External/Tempiro.h"
#include "Gesture/GestureTypes.h"
#include "Gesture/LMFrCameraGesture.h"
#include "Gesture/LMGestureViewController.h"
#include "foundation/RandomSource.h"
#include "foundation/RunLoop.h"
#include "uikit/UIApplication.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"

namespace kavori::testing {

// The roll and yaw a face shows for a gesture, as the camera hands them on.
struct Angles {
    double roll;
    double yaw;
};

inline Angles anglesOf(GestureTypes gesture) {
    switch (gesture) {
    case GestureTypes::lookLeft: return {270, 315};
    case GestureTypes::lookRight: return {270, 45};
    case GestureTypes::tiltLeft: return {300, 0};
    case GestureTypes::tiltRight: return {240, 0};
    case GestureTypes::lookStraight: return {270, 0};
    case GestureTypes::none: return {255, 10};
    }
    return {270, 0};
}

using ::faceShowing;

// The gesture screen made from the framework's storyboard and shown in a window, on the
// scripted front camera, with a completion that records its calls. Everything runs on
// the manual clock, the camera queues included. Base is the test fixture it extends (a
// local verification service, for the face matches).
template <class Base = ::testing::Test>
class GestureScreenFixtureT : public Base {
public:
    void SetUp() override {
        Base::SetUp();
        avfoundation::CaptureBackends::use(camera_);
        film({faceShowing()});
        previousDocuments_ = foundation::FileManager::defaultManager().documentsDirectorySetting();
        foundation::FileManager::defaultManager().setDocumentsDirectory(documents_.path());
        foundation::RandomSource::shared().seed(2024);
        uikit::UIApplication::shared().setIdleTimerDisabled(false);
        makeScreen();
    }

    // A new screen from the storyboard (not yet shown), recording into a fresh list.
    void makeScreen() {
        calls = std::make_shared<std::vector<HostCall>>();
        auto storyboard = uikit::UIStoryboard::load(KavoriSDK::StoryBoardName(), KavoriSDK::frameworkBundle());
        ASSERT_TRUE(storyboard.hasValue()) << storyboard.error().localizedDescription();
        auto made = storyboard.value()->instantiate<LMGestureViewController>("LMGestureViewController");
        ASSERT_TRUE(made.hasValue()) << made.error().localizedDescription();
        screen = made.value();
        screen->finalResult = foundation::Dictionary{{"imageUri", foundation::Array{"selfie.jpg"}}};
        screen->completionHandler = recordHostCalls(calls);
    }

    void TearDown() override {
        window.reset();
        screen.reset();
        foundation::RandomSource::shared().useEntropy();
        uikit::UIApplication::shared().setIdleTimerDisabled(false);
        foundation::RunLoop::main().reset();
        avfoundation::CaptureBackends::reset();
        foundation::FileManager::defaultManager().setDocumentsDirectory(previousDocuments_);
        Base::TearDown();
    }

    // Shows the screen: it appears and lays out, then waits a second for a face.
    void show() {
        window = uikit::UIWindow::make();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        advance(0);
    }

    // What the scripted front camera films from now on.
    void film(std::vector<avfoundation::ScriptedFace> faces) {
        camera_->setScene(avfoundation::AVCaptureDevicePosition::front, {nullptr, std::move(faces)});
    }
    void advanceFrames(int frames) { foundation::RunLoop::main().advance(camera_->frameInterval() * frames); }

    static void advance(double seconds) { foundation::RunLoop::main().advance(foundation::seconds(seconds)); }

    std::shared_ptr<LMFrCameraGesture> camera() const { return screen->lmfrCamera.lock(); }
    std::shared_ptr<Tempiro> ring() const { return screen->countDownView.lock(); }
    std::string helperText() const {
        auto label = screen->helperTitle.lock();
        return label && label->text() ? *label->text() : "";
    }

    // What the base view hands on for an accepted face showing the gesture.
    void perform(GestureTypes gesture) {
        const Angles a = anglesOf(gesture);
        camera()->faceAnglesDetected(a.roll, a.yaw);
    }
    void faceReported(bool detected) { camera()->faceDetectionResultIfNeeded(detected, false, true); }

    // From the screen's appearance to the first gesture asked: the wait, then a face.
    void reachFirstGesture() {
        advance(1.0);
        faceReported(true);
    }

    // Both ripples between one success and the next countdown.
    static constexpr double kBetweenGestures = 2.5;

    // Made before any view, so that the camera views' queues run on the main run loop.
    std::unique_ptr<foundation::DeterministicQueues> deterministic_ = std::make_unique<foundation::DeterministicQueues>();
    std::shared_ptr<avfoundation::ScriptedCaptureBackend> camera_ = std::make_shared<avfoundation::ScriptedCaptureBackend>();
    TempDir documents_;
    std::filesystem::path previousDocuments_;

    std::shared_ptr<LMGestureViewController> screen;
    std::shared_ptr<uikit::UIWindow> window;
    std::shared_ptr<std::vector<HostCall>> calls = std::make_shared<std::vector<HostCall>>();
};

using GestureScreenFixture = GestureScreenFixtureT<>;

}  // namespace kavori::testing
