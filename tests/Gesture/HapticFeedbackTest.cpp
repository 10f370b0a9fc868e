/*
 * Checks which feedback a success or an error gives on different phones, using a recording
 * feedback engine and a device whose model and system version can be set. Engine and device are
 * shared by the whole process, so the fixture clears or resets them around each test. Time is the
 * main run loop's and moves only when a test advances it, which makes the delay between two
 * vibrations exact.
 */
#include <gtest/gtest.h>

#include "Gesture/HapticFeedback.h"
#include "foundation/RunLoop.h"
#include "uikit/AudioServices.h"
#include "uikit/FeedbackEngine.h"
#include "uikit/UIDevice.h"

using kavori::HapticFeedback;
using Kind = uikit::FeedbackEngine::Kind;

namespace {

struct HapticFeedbackTest : ::testing::Test {
    void SetUp() override {
        uikit::FeedbackEngine::shared().clear();
        uikit::UIDevice::current().setSystemVersion("16.0");
    }
    // The version needs no reset here because SetUp() sets it again, but a model left behind would
    // reach the tests that follow.
    void TearDown() override { uikit::UIDevice::current().setMachineIdentifier(std::nullopt); }
    std::vector<uikit::FeedbackEngine::Event> events() { return uikit::FeedbackEngine::shared().events(); }
};

TEST_F(HapticFeedbackTest, ExactlyTheTenModelsHaveAHapticEngine) {
    for (const char* id : {"iPhone9,1", "iPhone9,3", "iPhone9,2", "iPhone9,4", "iPhone10,1", "iPhone10,4",
                           "iPhone10,2", "iPhone10,5", "iPhone10,3", "iPhone10,6"}) {
        EXPECT_TRUE(HapticFeedback::isHapticMachine(id)) << id;
    }
    // Near misses show that the whole identifier has to match: a trailing space, a missing minor
    // number and a newer model are all refused.
    for (const char* id : {"iPhone11,2", "iPhone8,1", "x86_64", "i386", "arm64", "iPhone10,6 ", "iPhone10", ""}) {
        EXPECT_FALSE(HapticFeedback::isHapticMachine(id)) << id;
    }
    uikit::UIDevice::current().setMachineIdentifier("iPhone10,6");
    EXPECT_TRUE(HapticFeedback::hasHapticFeedback(uikit::UIDevice::current()));
}

TEST_F(HapticFeedbackTest, AHapticDeviceGetsOneNotification) {
    uikit::UIDevice::current().setMachineIdentifier("iPhone10,3");
    HapticFeedback::vibratePhone(true);
    HapticFeedback::vibratePhone(false);
    // Leaves time for a delayed extra event, so that the count of two also rules out a repeat.
    foundation::RunLoop::main().advance(foundation::seconds(2));
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[0].kind, Kind::hapticSuccess);
    EXPECT_EQ(events()[1].kind, Kind::hapticError);
}

TEST_F(HapticFeedbackTest, OtherDevicesVibrateOnceForSuccessAndTwiceInARowForAnError) {
    uikit::UIDevice::current().setMachineIdentifier("iPhone11,2");
    HapticFeedback::vibratePhone(true);
    foundation::RunLoop::main().advance(foundation::seconds(2));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].soundId, 4095u);

    uikit::FeedbackEngine::shared().clear();
    // The first sound has to carry exactly this time, meaning it starts within the call itself.
    const auto start = foundation::RunLoop::main().now();
    HapticFeedback::vibratePhone(false);
    foundation::RunLoop::main().advance(foundation::seconds(2));
    auto e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, Kind::systemSound);
    EXPECT_EQ(e[1].kind, Kind::systemSound);
    EXPECT_EQ(e[1].soundId, 4095u);
    // The second only after the first has finished.
    EXPECT_EQ(e[0].time, start);
    EXPECT_EQ(e[1].time - e[0].time, foundation::seconds(uikit::kSystemSoundDuration));
}

// The model is one that gets haptic feedback on 16.0, so only the version can cause the plain
// vibration here.
TEST_F(HapticFeedbackTest, BelowVersionTenEveryModelVibrates) {
    uikit::UIDevice::current().setMachineIdentifier("iPhone10,3");
    uikit::UIDevice::current().setSystemVersion("9.3.5");
    HapticFeedback::vibratePhone(true);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].kind, Kind::systemSound);
}

}  // namespace
