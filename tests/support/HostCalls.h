#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Core/KavoriSDK.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace kavori::testing {

// One call of a flow's host completion, and the screen that was on top of the window
// when it came (none when the recorder was given no window).
struct HostCall {
    std::optional<foundation::Error> error;
    std::optional<foundation::Dictionary> result;
    std::shared_ptr<uikit::UIViewController> presenting;
    std::shared_ptr<uikit::UIViewController> topScreen;
};

// A host completion that appends every call to *calls while the test holds the list. It
// holds the list weakly: the calls hold the screens, whose completion holds the recorder,
// and a screen that outlives its test's list records nothing into the next one.
//
//   auto calls = std::make_shared<std::vector<HostCall>>();
//   screen->completionHandler = recordHostCalls(calls, window);
inline HostCompletionHandler recordHostCalls(const std::shared_ptr<std::vector<HostCall>>& calls,
                                             std::weak_ptr<uikit::UIWindow> window = {}) {
    return [list = std::weak_ptr<std::vector<HostCall>>(calls), window = std::move(window)](
               std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
               std::shared_ptr<uikit::UIViewController> presenting) {
        auto calls = list.lock();
        if (!calls) return;
        auto shown = window.lock();
        calls->push_back({std::move(error), std::move(result), std::move(presenting),
                          shown ? shown->topViewController() : nullptr});
    };
}

}  // namespace kavori::testing
