#include "uikit/AudioServices.h"

#include "foundation/RunLoop.h"
#include "uikit/FeedbackEngine.h"

namespace uikit {

void AudioServicesPlaySystemSound(SystemSoundID sound) { AudioServicesPlaySystemSoundWithCompletion(sound, nullptr); }

void AudioServicesPlaySystemSoundWithCompletion(SystemSoundID sound, std::function<void()> completion) {
    FeedbackEngine::shared().record(FeedbackEngine::Kind::systemSound, sound);
    if (!completion) return;
    // The platform may call from any thread; posting keeps the caller's thread free
    // and the timing on the main run loop's clock.
    foundation::RunLoop::main().post([completion = std::move(completion)] {
        foundation::RunLoop::main().scheduleTimer(foundation::seconds(kSystemSoundDuration), false,
                                                  [completion](foundation::Timer&) { completion(); });
    });
}

}  // namespace uikit
