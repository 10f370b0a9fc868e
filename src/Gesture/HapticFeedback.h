#pragma once

#include <string>

namespace uikit {
class UIDevice;
}

namespace kavori {

// Success and error feedback for the gesture screen. On a system of version 10.0 or
// later whose device has a haptic engine, a notification feedback generator plays the
// success or error notification; anywhere else the vibration sound (4095) plays, and
// for an error plays once more when the first has finished. The device check reads
// the machine identifier anew on every call. Main thread.
class HapticFeedback {
public:
    // The device's machine identifier is one of the models with a haptic engine.
    static bool hasHapticFeedback(const uikit::UIDevice& device);
    // The table behind it, compared as whole texts.
    static bool isHapticMachine(const std::string& machineIdentifier);

    // The haptic and sound steps for a gesture's success or failure.
    static void vibratePhone(bool isSuccess);
};

}  // namespace kavori
