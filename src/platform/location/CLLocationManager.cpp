/*
 * Keeps one permission status and one optional position for the whole process, read and replaced
 * under a single mutex, so a status read followed by a position read is two separate snapshots.
 */
#include "location/CLLocationManager.h"

namespace location {

namespace {

// The system's one record of permission and position, shared by every manager.
struct SystemLocation {
    std::mutex mutex;
    CLAuthorizationStatus status = CLAuthorizationStatus::notDetermined;
    std::optional<CLLocation> last;
};

SystemLocation& system() {
    // Never deleted, so calls made while the process exits still find a live mutex.
    static SystemLocation* instance = new SystemLocation();
    return *instance;
}

}  // namespace

CLAuthorizationStatus CLLocationManager::authorizationStatus() {
    std::lock_guard lock(system().mutex);
    return system().status;
}

std::optional<CLLocation> CLLocationManager::location() const {
    std::lock_guard lock(system().mutex);
    return system().last;
}

void CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus status) {
    std::lock_guard lock(system().mutex);
    system().status = status;
}

void CLLocationManager::setLastKnownLocation(std::optional<CLLocation> location) {
    std::lock_guard lock(system().mutex);
    // An empty optional clears the known position.
    system().last = location;
}

}  // namespace location
