/*
 * Checks camera permission, device lookup, opening of inputs and the torch against a scripted
 * backend. Tests set the backend's script first and then go through the AVCaptureDevice calls,
 * which consult whichever backend is installed. Some tests install a new backend midway to return
 * to a clean script. Most run on deterministic queues, where an answer waits until the main loop
 * is run; the first test drops those queues to see real threads at work.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "CameraTestSupport.h"
#include "foundation/RunLoop.h"
#include "foundation/Semaphore.h"

using namespace avfoundation;
using kavori::testing::CameraTest;

namespace {

class PermissionAndDeviceTest : public CameraTest {};

// The outcome of one access request: what was answered, and whether the answer arrived away from
// the main thread.
struct Answer {
    bool granted = false;
    bool offMain = false;
};

// On real threads: the answer comes from another thread, never inside the call.
Answer askOnRealThreads() {
    // Starts at zero, so wait blocks until the handler signals. The flags are atomic because the
    // handler writes them on another thread, and it stores both before signalling.
    foundation::Semaphore done(0);
    std::atomic<bool> granted{false};
    std::atomic<bool> offMain{false};
    AVCaptureDevice::requestAccessForMediaType(AVMediaTypeVideo, [&](bool g) {
        granted = g;
        offMain = !foundation::RunLoop::isMainThread();
        done.signal();
    });
    EXPECT_TRUE(done.wait(std::chrono::seconds(10))) << "the access request was never answered";
    return {granted.load(), offMain.load()};
}

TEST_F(PermissionAndDeviceTest, AccessAnswersComeFromAnotherThreadAndSettleTheStatus) {
    // Under deterministic queues the answer would need the main loop to run, but askOnRealThreads
    // blocks the main thread in wait, so it would time out.
    deterministic_.reset();
    struct Case {
        const char* name;
        AVAuthorizationStatus status;
        bool grantsWhenAsked;
        bool granted;
        AVAuthorizationStatus after;
        std::size_t asked;
    };
    // Where the status is already settled, grantsWhenAsked is the opposite of the expected answer.
    // "denied" would be granted if the user were asked, yet must stay refused with no request
    // made.
    const Case cases[] = {
        {"authorised", AVAuthorizationStatus::authorized, false, true, AVAuthorizationStatus::authorized, 0},
        {"granted on asking", AVAuthorizationStatus::notDetermined, true, true, AVAuthorizationStatus::authorized, 1},
        {"refused on asking", AVAuthorizationStatus::notDetermined, false, false, AVAuthorizationStatus::denied, 1},
        {"denied", AVAuthorizationStatus::denied, true, false, AVAuthorizationStatus::denied, 0},
        {"restricted", AVAuthorizationStatus::restricted, true, false, AVAuthorizationStatus::restricted, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh backend for each case starts the request count at zero and carries over no
        // earlier decision.
        backend_ = std::make_shared<ScriptedCaptureBackend>();
        CaptureBackends::use(backend_);
        backend_->setAuthorization(c.status, c.grantsWhenAsked);
        EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo), c.status);
        const auto answer = askOnRealThreads();
        EXPECT_EQ(answer.granted, c.granted);
        EXPECT_TRUE(answer.offMain);
        EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo), c.after);
        EXPECT_EQ(backend_->accessRequestCount(), c.asked) << "the user is asked only while undetermined";
    }
}

TEST_F(PermissionAndDeviceTest, UnderDeterministicQueuesTheAnswerWaitsForTheRunLoop) {
    backend_->setAuthorization(AVAuthorizationStatus::notDetermined, true);
    std::optional<bool> answer;
    AVCaptureDevice::requestAccessForMediaType(AVMediaTypeVideo, [&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer);
    foundation::RunLoop::main().runUntilIdle();
    // Comparing the optional itself also fails if no answer came, without reading an empty value.
    EXPECT_EQ(answer, true);
}

TEST_F(PermissionAndDeviceTest, DevicesAreTheScriptedCamerasAndKeepTheirIdentity) {
    const auto devices = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->position(), AVCaptureDevicePosition::front);
    EXPECT_EQ(devices[1]->position(), AVCaptureDevicePosition::back);
    // Compares references, not contents, so a second lookup that built an equal but new device
    // would fail.
    EXPECT_EQ(AVCaptureDevice::devices()[0], devices[0]) << "the same object each time";
    // The back camera is the default although the front one is listed first. Below, the front
    // camera becomes the default once it is the only one, and with no cameras the result is null.
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), devices[1]);
    EXPECT_TRUE(AVCaptureDevice::devicesWithMediaType(AVMediaTypeAudio).empty());

    backend_->setCameras({{"only", "Only Camera", AVCaptureDevicePosition::front, false}});
    ASSERT_EQ(AVCaptureDevice::devices().size(), 1u);
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo)->uniqueID(), "only");
    backend_->setCameras({});
    EXPECT_FALSE(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo));
}

TEST_F(PermissionAndDeviceTest, DeviceInputsFailAsScripted) {
    backend_->updateCamera("scripted-back", [](auto& c) { c.failsToOpen = true; });
    auto failed = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::back));
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().domain, AVFoundationErrorDomain);
    EXPECT_FALSE(failed.error().localizedDescription().empty());
    EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(nullptr).hasValue());

    // Fetched while the camera still exists; the device object outlives its camera, and opening an
    // input on it has to fail.
    auto front = device(AVCaptureDevicePosition::front);
    backend_->setCameras({});
    EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(front).hasValue()) << "a camera that is gone";

    // The new backend brings the cameras back, so the next failure comes from the denied
    // permission and not from a missing device.
    backend_ = std::make_shared<ScriptedCaptureBackend>();
    CaptureBackends::use(backend_);
    backend_->setAuthorization(AVAuthorizationStatus::denied);
    auto refused = AVCaptureDeviceInput::deviceInputWithDevice(device(AVCaptureDevicePosition::front));
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().code, AVError::applicationIsNotAuthorizedToUseDevice);
}

TEST_F(PermissionAndDeviceTest, TheTorchChangesOnlyUnderTheLockAndFailsAsScripted) {
    auto back = device(AVCaptureDevicePosition::back);
    ASSERT_TRUE(back->hasTorch());
    EXPECT_FALSE(back->setTorchModeOnWithLevel(1.0).hasValue()) << "no change without the lock";
    ASSERT_TRUE(back->lockForConfiguration().hasValue());
    EXPECT_TRUE(back->setTorchModeOnWithLevel(0.5).hasValue());
    EXPECT_TRUE(back->isTorchActive());
    EXPECT_FLOAT_EQ(back->torchLevel(), 0.5f);
    // The lock is still held, so only the level can be the cause: 0.5 was accepted, 1.5 is
    // refused.
    EXPECT_FALSE(back->setTorchModeOnWithLevel(1.5).hasValue()) << "level out of range";
    EXPECT_TRUE(back->setTorchMode(AVCaptureTorchMode::off).hasValue());
    EXPECT_FALSE(back->isTorchActive());
    back->unlockForConfiguration();
    EXPECT_FALSE(back->isLockedForConfiguration());
    // Another lookup is the same device, torch state and all.
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), back);

    auto front = device(AVCaptureDevicePosition::front);
    EXPECT_FALSE(front->hasTorch());
    EXPECT_FALSE(front->isTorchModeSupported(AVCaptureTorchMode::on));
    // The front camera can be locked, which leaves the lack of a torch as the reason for the
    // failure that follows.
    ASSERT_TRUE(front->lockForConfiguration().hasValue());
    EXPECT_FALSE(front->setTorchModeOnWithLevel(1.0).hasValue());
    front->unlockForConfiguration();

    backend_->updateCamera("scripted-back", [](auto& c) { c.refusesLock = true; });
    EXPECT_FALSE(back->lockForConfiguration().hasValue());
    EXPECT_FALSE(back->isLockedForConfiguration());
    // Lifts the lock refusal and refuses the torch level instead, so the lock succeeds and the
    // failure falls on the torch call alone. The torch was switched off earlier and must stay off.
    backend_->updateCamera("scripted-back", [](auto& c) {
        c.refusesLock = false;
        c.refusesTorchLevel = true;
    });
    ASSERT_TRUE(back->lockForConfiguration().hasValue());
    EXPECT_FALSE(back->setTorchModeOnWithLevel(1.0).hasValue());
    EXPECT_FALSE(back->isTorchActive());
    back->unlockForConfiguration();
}

}  // namespace
