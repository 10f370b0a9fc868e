#pragma once

#include <optional>

#include "location/CLLocationManager.h"

namespace kavori::testing {

// The phone knows where it is, and the application may read it, for the guard's life;
// the permission and position it had before come back afterwards.
//
//   const LocationGuard where({{-33.45, -70.66}, 520});
class LocationGuard {
public:
    explicit LocationGuard(location::CLLocation where)
        : status_(location::CLLocationManager::authorizationStatus()), previous_(location::CLLocationManager().location()) {
        location::CLLocationManager::setAuthorizationStatus(location::CLAuthorizationStatus::authorizedWhenInUse);
        location::CLLocationManager::setLastKnownLocation(where);
    }
    ~LocationGuard() {
        location::CLLocationManager::setAuthorizationStatus(status_);
        location::CLLocationManager::setLastKnownLocation(previous_);
    }
    LocationGuard(const LocationGuard&) = delete;
    LocationGuard& operator=(const LocationGuard&) = delete;

private:
    location::CLAuthorizationStatus status_;
    std::optional<location::CLLocation> previous_;
};

}  // namespace kavori::testing
