#pragma once

#include <atomic>
#include <cstdint>

namespace uikit {

enum class UIInterfaceOrientation : std::int64_t {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 4,
    landscapeRight = 3,
};

inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

// The application object: status-bar orientation, the idle timer, and the life-cycle
// notifications, which the host (or a test) sends with the send* calls; each posts on
// the default notification centre from the calling thread. Orientation is read from
// any thread.
class UIApplication {
public:
    static UIApplication& shared();

    UIInterfaceOrientation statusBarOrientation() const { return statusBarOrientation_.load(); }
    void setStatusBarOrientation(UIInterfaceOrientation o) { statusBarOrientation_ = o; }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_.load(); }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    void sendWillResignActive();
    void sendDidBecomeActive();
    void sendWillTerminate();

private:
    UIApplication() = default;

    std::atomic<UIInterfaceOrientation> statusBarOrientation_{UIInterfaceOrientation::portrait};
    std::atomic<bool> idleTimerDisabled_{false};
};

}  // namespace uikit
