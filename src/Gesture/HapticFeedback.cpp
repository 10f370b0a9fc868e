/*
 * Plays success or error feedback, choosing between the notification generator and the vibration
 * sound by system version and machine identifier.
 */
#include "Gesture/HapticFeedback.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "uikit/AudioServices.h"
#include "uikit/UIDevice.h"
#include "uikit/UINotificationFeedbackGenerator.h"

namespace kavori {

namespace {

constexpr std::array<std::string_view, 10> kHapticMachines = {
    "iPhone9,1", "iPhone9,3", "iPhone9,2", "iPhone9,4", "iPhone10,1",
    "iPhone10,4", "iPhone10,2", "iPhone10,5", "iPhone10,3", "iPhone10,6",
};

// Whether a dotted version text is at least major.minor ("10.0", "9.3.5").
bool versionAtLeast(const std::string& version, long major, long minor) {
    char* end = nullptr;
    // Parts are compared as numbers, since as text "9.3.5" would rank above "10.0". Parsing stops
    // at the second dot, a missing minor counts as 0, and text without a leading number gives
    // major 0.
    const long m = std::strtol(version.c_str(), &end, 10);
    long n = 0;
    if (end && *end == '.') n = std::strtol(end + 1, nullptr, 10);
    return m > major || (m == major && n >= minor);
}

}  // namespace

bool HapticFeedback::isHapticMachine(const std::string& machineIdentifier) {
    // Only a full match counts, so a model absent from the table gets the vibration sound.
    return std::find(kHapticMachines.begin(), kHapticMachines.end(), machineIdentifier) != kHapticMachines.end();
}

bool HapticFeedback::hasHapticFeedback(const uikit::UIDevice& device) {
    return isHapticMachine(device.machineIdentifier());
}

void HapticFeedback::vibratePhone(bool isSuccess) {
    auto& device = uikit::UIDevice::current();
    if (versionAtLeast(device.systemVersion(), 10, 0) && hasHapticFeedback(device)) {
        uikit::UINotificationFeedbackGenerator generator;
        generator.notificationOccurred(isSuccess ? uikit::UINotificationFeedbackGenerator::FeedbackType::success
                                                 : uikit::UINotificationFeedbackGenerator::FeedbackType::error);
        return;
    }
    // The second vibration starts from the completion, so it follows the first one instead of
    // overlapping it. isSuccess is captured by value because the completion can run after this
    // method has returned.
    uikit::AudioServicesPlaySystemSoundWithCompletion(uikit::kSystemSoundID_Vibrate, [isSuccess] {
        if (!isSuccess) uikit::AudioServicesPlaySystemSound(uikit::kSystemSoundID_Vibrate);
    });
}

}  // namespace kavori
