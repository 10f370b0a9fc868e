/*
 * Records the host's identity and choices in the shared settings store, and finds the folder that
 * holds the SDK's resources. Initialising fills the store, then raises the flag, then reports the
 * event. The folder search is independent of that and may run before it.
 */
#include "Core/KavoriSDK.h"

#include <dlfcn.h>

#include <filesystem>

#include "Core/KavoriConstants.h"
#include "foundation/EnvironmentSetting.h"
#include "Network/LMMixpanelManager.h"

namespace kavori {

std::atomic<bool> KavoriSDK::initialized_{false};

void KavoriSDK::initialize(const std::string& appId, const std::string& appKey, KavoriParams::Region region,
                           KavoriParams::Product product) {
    KavoriConstants& constants = KavoriConstants::shared();
    constants.appId = appId;
    constants.appKey = appKey;
    constants.region = region;
    constants.product = product;
    // Raised after the four writes, so a thread that sees the flag turn true also sees the first
    // call's values. A repeated call rewrites them while the flag is already true and gives no
    // such ordering.
    initialized_ = true;
    LMMixpanelManager::trackSDKInitialized();
}

void KavoriSDK::initialize(const std::string& appId, const std::string& appKey, std::int64_t region,
                           std::int64_t product) {
    initialize(appId, appKey, static_cast<KavoriParams::Region>(region), static_cast<KavoriParams::Product>(product));
}

std::shared_ptr<const foundation::Bundle> KavoriSDK::frameworkBundle() {
    // The search runs once, at the first call, and its result is kept: changing the environment
    // variable afterwards has no effect.
    static const std::shared_ptr<const foundation::Bundle> bundle = [] {
        namespace fs = std::filesystem;
        if (const std::string dir = foundation::EnvironmentSetting::read("KAVORI_RESOURCES_DIR", ""); !dir.empty()) {
            return std::make_shared<const foundation::Bundle>(dir);
        }
        // The bundle is found beside the library that holds this class.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&KavoriSDK::frameworkBundle), &info) && info.dli_fname) {
            std::error_code ec;
            // The first parent_path drops the file name, the second the library folder:
            // /opt/k/lib/libk.so leads to /opt/k/share/KavoriSDK/Resources.
            const fs::path installed =
                fs::path(info.dli_fname).parent_path().parent_path() / "share" / "KavoriSDK" / "Resources";
            // With the error_code argument a failed check counts as false instead of throwing, and
            // the build folder is used.
            if (fs::is_directory(installed, ec)) return std::make_shared<const foundation::Bundle>(installed);
        }
        return std::make_shared<const foundation::Bundle>(KAVORI_RESOURCES_BUILD_DIR);
    }();
    return bundle;
}

}  // namespace kavori
