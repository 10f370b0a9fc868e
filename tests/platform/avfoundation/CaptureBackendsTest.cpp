/*
 * Checks how the process-wide capture backend is chosen: by default, from two environment
 * variables, or by a host's explicit call. The tests reset to the default, compare pointers to see
 * whether the current backend was replaced, and read the authorization status to see that the
 * permission setting reached it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "CameraTestSupport.h"
#include "avfoundation/LiveCaptureBackend.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

using namespace avfoundation;

namespace {

using EnvironmentGuard = kavori::testing::ScopedEnvironment;

class CaptureBackendsTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, since that only returns from the test body, so no chosen
    // backend leaks into the next test.
    ~CaptureBackendsTest() override { CaptureBackends::reset(); }
};

TEST_F(CaptureBackendsTest, TheDefaultIsAScriptedFrontAndBackCamera) {
    CaptureBackends::reset();
    auto backend = std::dynamic_pointer_cast<ScriptedCaptureBackend>(CaptureBackends::current());
    ASSERT_TRUE(backend);
    EXPECT_EQ(CaptureBackends::current(), backend) << "one backend until another is chosen";
    const auto devices = backend->devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].position, AVCaptureDevicePosition::front);
    EXPECT_EQ(devices[1].position, AVCaptureDevicePosition::back);
    EXPECT_TRUE(devices[1].hasTorch);
    EXPECT_EQ(backend->authorizationStatus(), AVAuthorizationStatus::authorized);
}

TEST_F(CaptureBackendsTest, TheEnvironmentChoosesTheBackendAndThePermission) {
    kavori::testing::TempDir dir;
    const auto frame = (dir.path() / "frame000.png").string();
    // The pattern frame%03d.png gives frame000.png for index 0, so this one picture makes a
    // sequence the live backend can open without a real camera.
    ASSERT_TRUE(cv::imwrite(frame, cv::Mat(480, 640, CV_8UC3, cv::Scalar(10, 20, 30))));
    const std::string sequence = "live:" + (dir.path() / "frame%03d.png").string();
    struct Case {
        const char* camera;
        const char* permission;
        bool accepted;
        bool live;
        AVAuthorizationStatus status;
    };
    // Unset and empty camera values both give the scripted backend, and an unset permission means
    // authorized. In the three refused rows live and status are not checked, because the loop
    // moves on before reading them.
    const Case cases[] = {
        {nullptr, nullptr, true, false, AVAuthorizationStatus::authorized},
        {"scripted", "ask:refuse", true, false, AVAuthorizationStatus::notDetermined},
        {"", "denied", true, false, AVAuthorizationStatus::denied},
        {sequence.c_str(), "restricted", true, true, AVAuthorizationStatus::restricted},
        {sequence.c_str(), nullptr, true, true, AVAuthorizationStatus::authorized},
        {"live:/no/such/clip.avi", nullptr, false, false, AVAuthorizationStatus::authorized},
        {"webcam", nullptr, false, false, AVAuthorizationStatus::authorized},
        {"scripted", "maybe", false, false, AVAuthorizationStatus::authorized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.camera ? c.camera : "(unset)") + " / " + (c.permission ? c.permission : "(unset)"));
        // Each case starts again from the default, so before is never the backend an earlier case
        // installed.
        CaptureBackends::reset();
        const auto before = CaptureBackends::current();
        EnvironmentGuard camera("KAVORI_CAMERA", c.camera);
        EnvironmentGuard permission("KAVORI_CAMERA_PERMISSION", c.permission);
        EXPECT_EQ(CaptureBackends::useFromEnvironment(), c.accepted);
        const auto now = CaptureBackends::current();
        if (!c.accepted) {
            EXPECT_EQ(now, before) << "a refused choice keeps the backend";
            continue;
        }
        // The cast gives null for a backend of another type, so this tells live from scripted in
        // both directions.
        EXPECT_EQ(std::dynamic_pointer_cast<LiveCaptureBackend>(now) != nullptr, c.live);
        EXPECT_EQ(now->authorizationStatus(), c.status);
    }
}

TEST_F(CaptureBackendsTest, AHostsOwnChoiceIsReadLikeTheEnvironmentsAndWinsOverIt) {
    // The environment's camera value is one that useFromEnvironment refuses, so the success of
    // "scripted" below can only come from the argument. The permission is still read from the
    // environment, hence denied at the end.
    EnvironmentGuard camera("KAVORI_CAMERA", "webcam");
    EnvironmentGuard permission("KAVORI_CAMERA_PERMISSION", "denied");
    CaptureBackends::reset();
    const auto before = CaptureBackends::current();
    EXPECT_FALSE(CaptureBackends::useChoice("live:/no/such/clip.avi"));
    EXPECT_EQ(CaptureBackends::current(), before);
    ASSERT_TRUE(CaptureBackends::useChoice("scripted"));
    // Even choosing "scripted" over the scripted default installs a new backend object.
    EXPECT_NE(CaptureBackends::current(), before);
    EXPECT_EQ(CaptureBackends::current()->authorizationStatus(), AVAuthorizationStatus::denied);
}

}  // namespace
