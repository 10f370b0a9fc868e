#pragma once

#include <cstdint>
#include <functional>

namespace uikit {

// The system sound service (the platform's Audio Toolbox calls), kept with UIKit's
// feedback in this stand-in. A played sound is recorded by the FeedbackEngine; its
// completion runs on the main run loop when the sound has finished, which for every
// sound here takes kSystemSoundDuration.
using SystemSoundID = std::uint32_t;
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;
inline constexpr double kSystemSoundDuration = 0.4;

void AudioServicesPlaySystemSound(SystemSoundID sound);
void AudioServicesPlaySystemSoundWithCompletion(SystemSoundID sound, std::function<void()> completion);

}  // namespace uikit
