#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace location {

// The application's location permission, with the platform's raw values.
enum class CLAuthorizationStatus : std::int32_t {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

struct CLLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
};

// A position fix: degrees and metres above sea level.
struct CLLocation {
    CLLocationCoordinate2D coordinate;
    double altitude = 0;
};

// The location service as an application sees it: the permission status and the last
// known position, both set by the host application or a test (there is no receiver on
// this machine). Nothing here ever asks the user for permission or starts updates.
// Any thread.
//
//   CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus::authorizedWhenInUse);
//   CLLocationManager::setLastKnownLocation(CLLocation{{-33.45, -70.66}, 520});
//   auto fix = CLLocationManager().location();
class CLLocationManager {
public:
    CLLocationManager() = default;

    static CLAuthorizationStatus authorizationStatus();
    // The last position the system knows, whatever the permission; callers check it.
    std::optional<CLLocation> location() const;

    // For the host and tests.
    static void setAuthorizationStatus(CLAuthorizationStatus status);
    static void setLastKnownLocation(std::optional<CLLocation> location);
};

}  // namespace location
