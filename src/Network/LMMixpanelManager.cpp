/*
 * Turns an event name and its properties into a single Base64-encoded JSON request and ignores the
 * reply. The start-up event collects device, screen and bundle facts and passes them to the
 * general tracking method, which adds the default properties, serialises the whole and sends it.
 * The HTTP session is shared with the uploads: it is fetched from LMNetworkRequests and stored
 * back there before the request starts. A lookup table, built on first use, turns hardware
 * identifiers into readable model names for the start-up event.
 */
#include "Network/LMMixpanelManager.h"

#include <chrono>
#include <cstdio>

#include "Core/KavoriConstants.h"
#include "Core/KavoriSDK.h"
#include "Network/LMNetworkRequests.h"
#include "foundation/Base64.h"
#include "foundation/Bundle.h"
#include "foundation/EnvironmentSetting.h"
#include "uikit/UIDevice.h"
#include "uikit/UIScreen.h"

namespace kavori {

namespace {

// A bundle entry as text, or null when missing or not text.
foundation::Value textOrNull(const foundation::Bundle& bundle, const char* key) {
    // Returning a null value instead of leaving the entry out keeps the key present in the event,
    // so a bundle without the entry can be told from an event that lacks the property.
    const foundation::Value* value = bundle.infoValue(key);
    if (value && value->string()) return *value->string();
    return nullptr;
}

}  // namespace

std::string LMMixpanelManager::trackURL() {
    // The quoted name is the environment variable and the bare one is the build-time macro that
    // serves as its default.
    return foundation::EnvironmentSetting::read("KAVORI_ANALYTICS_TRACK_URL", KAVORI_ANALYTICS_TRACK_URL);
}

std::string LMMixpanelManager::projectToken() {
    return foundation::EnvironmentSetting::read("KAVORI_ANALYTICS_PROJECT_TOKEN", KAVORI_ANALYTICS_PROJECT_TOKEN);
}

const std::string& LMMixpanelManager::deviceIdentifier() {
    // Initialised on the first call, which C++ makes thread-safe, and fixed until the process
    // ends. trackSDKInitialized reads the platform value afresh, so its "Vendor Identifier" is
    // null where this text is empty.
    static const std::string identifier = uikit::UIDevice::current().identifierForVendor().value_or("");
    return identifier;
}

void LMMixpanelManager::track(const std::string& event, const foundation::Dictionary& properties) {
    // The caller's dictionary is const, so the defaults go into a copy. They are assigned after
    // copying, which is what lets them win over caller entries.
    foundation::Dictionary all = properties;
    all["token"] = projectToken();
    all["distinct_id"] = deviceIdentifier();
    // Seconds since the clock's epoch as a double, fraction included: 1500 ms after the epoch
    // gives 1.5.
    all["time"] = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    all["App Name"] = textOrNull(*foundation::Bundle::main(), "CFBundleName");
    all["App ID"] = KavoriConstants::shared().appId;

    // The properties are moved into the payload, so the local dictionary must not be read after
    // this line.
    const foundation::Value payload(foundation::Dictionary{{"event", event}, {"properties", std::move(all)}});
    const std::optional<std::string> json = payload.toJSON();
    // An event that cannot be serialised stops here, before a session is fetched or created.
    if (!json) {
        std::printf("could not make data\n");
        return;
    }

    std::shared_ptr<net::URLSession> session = LMNetworkRequests::getSession();
    // getSession does not store what it creates. Without this line an event sent before any upload
    // would leave no session behind for the next call to reuse.
    LMNetworkRequests::session.store(session);
    session->request(trackURL(), net::HTTPMethod::get, {{"data", foundation::base64Encode(*json)}})
        ->responseString([](net::DataResponse<std::string>) {});
}

void LMMixpanelManager::trackSDKInitialized() {
    const uikit::UIDevice& device = uikit::UIDevice::current();
    const foundation::Bundle& app = *foundation::Bundle::main();
    const graphics::CGRect bounds = uikit::UIScreen::main().bounds();
    // Read directly instead of through deviceIdentifier, because that method turns a missing
    // identifier into empty text and the difference would be lost.
    const std::optional<std::string> vendor = device.identifierForVendor();

    // "App Version" and "Framework Version" use the same bundle key on different bundles: the host
    // app's main bundle and the SDK's own. The default properties are added by track.
    track("SDK Initialized",
          {
              {"Vendor Identifier", vendor ? foundation::Value(*vendor) : foundation::Value(nullptr)},
              {"Device Name", device.name()},
              {"OS Version", device.systemVersion()},
              {"App Version", textOrNull(app, "CFBundleShortVersionString")},
              {"App Build Number", textOrNull(app, "CFBundleVersion")},
              {"Framework Version", textOrNull(*KavoriSDK::frameworkBundle(), "CFBundleShortVersionString")},
              {"Device Model", deviceModelName(device.machineIdentifier())},
              {"Screen Width", static_cast<double>(bounds.size.width)},
              {"Screen Height", static_cast<double>(bounds.size.height)},
          });
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& LMMixpanelManager::deviceModelTable() {
    // Identifier numbers do not follow the marketing names: "iPhone8,4" is the iPhone SE, while
    // "iPhone8,1" is the iPhone 6s. A new row therefore has to be looked up, not derived from its
    // neighbours.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"iPod Touch 5", {"iPod5,1"}},
        {"iPod Touch 6", {"iPod7,1"}},
        {"iPhone 4", {"iPhone3,1", "iPhone3,2", "iPhone3,3"}},
        {"iPhone 4s", {"iPhone4,1"}},
        {"iPhone 5", {"iPhone5,1", "iPhone5,2"}},
        {"iPhone 5c", {"iPhone5,3", "iPhone5,4"}},
        {"iPhone 5s", {"iPhone6,1", "iPhone6,2"}},
        {"iPhone 6", {"iPhone7,2"}},
        {"iPhone 6 Plus", {"iPhone7,1"}},
        {"iPhone 6s", {"iPhone8,1"}},
        {"iPhone 6s Plus", {"iPhone8,2"}},
        {"iPhone 7", {"iPhone9,1", "iPhone9,3"}},
        {"iPhone 7 Plus", {"iPhone9,2", "iPhone9,4"}},
        {"iPhone SE", {"iPhone8,4"}},
        {"iPhone 8", {"iPhone10,1", "iPhone10,4"}},
        {"iPhone 8 Plus", {"iPhone10,2", "iPhone10,5"}},
        {"iPhone X", {"iPhone10,3", "iPhone10,6"}},
        {"iPhone XS", {"iPhone11,2"}},
        {"iPhone XS Max", {"iPhone11,4"}},
        {"iPhone XR", {"iPhone11,8"}},
        {"iPad 2", {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}},
        {"iPad 3", {"iPad3,1", "iPad3,2", "iPad3,3"}},
        {"iPad 4", {"iPad3,4", "iPad3,5", "iPad3,6"}},
        {"iPad Air", {"iPad4,1", "iPad4,2", "iPad4,3"}},
        {"iPad Air 2", {"iPad5,3", "iPad5,4"}},
        {"iPad 5", {"iPad6,11", "iPad6,12"}},
        {"iPad 6", {"iPad7,5", "iPad7,6"}},
        {"iPad Mini", {"iPad2,5", "iPad2,6", "iPad2,7"}},
        {"iPad Mini 2", {"iPad4,4", "iPad4,5", "iPad4,6"}},
        {"iPad Mini 3", {"iPad4,7", "iPad4,8", "iPad4,9"}},
        {"iPad Mini 4", {"iPad5,1", "iPad5,2"}},
        {"iPad Pro 9.7 Inch", {"iPad6,3", "iPad6,4"}},
        {"iPad Pro 12.9 Inch", {"iPad6,7", "iPad6,8"}},
        {"iPad Pro 12.9 Inch 2. Generation", {"iPad7,1", "iPad7,2"}},
        {"iPad Pro 10.5 Inch", {"iPad7,3", "iPad7,4"}},
        {"Apple TV", {"AppleTV5,3"}},
        {"Apple TV 4K", {"AppleTV6,2"}},
        {"HomePod", {"AudioAccessory1,1"}},
        {"Simulator", {"i386", "x86_64"}},
    };
    return table;
}

std::string LMMixpanelManager::deviceModelName(const std::string& machineIdentifier) {
    for (const auto& [name, identifiers] : deviceModelTable()) {
        for (const std::string& identifier : identifiers) {
            // The whole identifier must match, including case. "x86_64" gives "Simulator";
            // "iPhone12,1" matches no row and is returned unchanged below.
            if (identifier == machineIdentifier) return name;
        }
    }
    return machineIdentifier;
}

}  // namespace kavori
