#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/Value.h"

namespace kavori {

// The analytics client: one GET per event to the analytics service's track endpoint,
// sent and forgotten on the SDK's one HTTP session (LMNetworkRequests). The query
// parameter "data" holds the Base64 text of the compact JSON {"event", "properties"};
// every event carries the default properties "token", "distinct_id", "time",
// "App Name" and "App ID", which replace caller properties of the same key. Failures
// reach nobody; the only console line is "could not make data" for an event that JSON
// cannot hold. The project token is never logged. Any thread (usually the main one).
//
// Settings, each a build-time default (CMake cache variable) that the environment
// variable of the same name overrides at run time, read at each event:
//   KAVORI_ANALYTICS_TRACK_URL      the track endpoint (HTTPS, path "/track")
//   KAVORI_ANALYTICS_PROJECT_TOKEN  the project token, 32 lower-case hex digits
class LMMixpanelManager {
public:
    LMMixpanelManager() = delete;

    static void track(const std::string& event, const foundation::Dictionary& properties);
    // "SDK Initialized" with the device, app and framework description.
    static void trackSDKInitialized();

    // The vendor identifier, read once per process; empty when the platform has none.
    static const std::string& deviceIdentifier();
    // The marketing name of a machine identifier ("iPhone10,3" is "iPhone X"), or the
    // identifier itself when it is not in the table.
    static std::string deviceModelName(const std::string& machineIdentifier);
    // The table behind deviceModelName: each name with its identifiers.
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& deviceModelTable();

    static std::string trackURL();
    static std::string projectToken();
};

}  // namespace kavori
