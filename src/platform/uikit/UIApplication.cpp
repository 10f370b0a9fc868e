/*
 * Posts the application's life-cycle notifications and owns its single instance.
 */
#include "uikit/UIApplication.h"

#include "foundation/NotificationCenter.h"

namespace uikit {

namespace {
void post(const char* name) {
    foundation::NotificationCenter::defaultCenter().post(name);
}
}  // namespace

UIApplication& UIApplication::shared() {
    // Allocated on first use and never deleted, so it stays usable while other statics are
    // destroyed at exit.
    static auto* app = new UIApplication();
    return *app;
}

void UIApplication::sendWillResignActive() { post(UIApplicationWillResignActiveNotification); }
void UIApplication::sendDidBecomeActive() { post(UIApplicationDidBecomeActiveNotification); }
void UIApplication::sendWillTerminate() { post(UIApplicationWillTerminateNotification); }

}  // namespace uikit
