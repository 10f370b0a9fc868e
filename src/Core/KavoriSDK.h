#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/KavoriParams.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace uikit {
class UIViewController;
}

namespace kavori {

// What a flow hands back when it ends: an error or nothing, a result dictionary or
// nothing, and the screen that ended the flow. Called on the main thread.
using HostCompletionHandler = std::function<void(std::optional<foundation::Error>, std::optional<foundation::Dictionary>,
                                                 std::shared_ptr<uikit::UIViewController>)>;

// The SDK's front door. Call initialize() once, on the main thread, before starting a flow.
//
//   kavori::KavoriSDK::initialize("my-app-id", "my-app-key",
//                                 kavori::KavoriParams::Region::asiaPacific,
//                                 kavori::KavoriParams::Product::product0);
class KavoriSDK : public foundation::Object {
public:
    // The storyboard every screen is instantiated from.
    static std::string StoryBoardName() { return "Preview"; }

    // Stores the four values, replacing earlier ones, marks the SDK initialised and
    // sends "SDK Initialized". Nothing is validated: a wrong key surfaces later as
    // error 103 from the service.
    static void initialize(const std::string& appId, const std::string& appKey, KavoriParams::Region region,
                           KavoriParams::Product product);
    // The same with raw integers, stored unchecked: region and product may hold values
    // outside their cases.
    static void initialize(const std::string& appId, const std::string& appKey, std::int64_t region,
                           std::int64_t product);

    // False until the first initialize(); never reset.
    static bool isInitialized() { return initialized_.load(); }

    // The framework's own bundle (storyboard, images, Info.json): the Resources folder
    // installed beside the library, or the source tree's in a build tree. The
    // environment variable KAVORI_RESOURCES_DIR overrides both.
    static std::shared_ptr<const foundation::Bundle> frameworkBundle();

private:
    static std::atomic<bool> initialized_;
};

}  // namespace kavori
