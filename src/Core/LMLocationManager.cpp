/*
 * Turns the platform's last known position into the GPS dictionary for images. Permission is
 * checked first and the position second; if either is missing the result is empty, so a caller
 * gets all five entries or none.
 */
#include "Core/LMLocationManager.h"

#include <cmath>

#include "imageio/CGImageProperties.h"
#include "location/CLLocationManager.h"

namespace kavori {

LMLocationManager& LMLocationManager::shared() {
    static LMLocationManager* instance = new LMLocationManager();
    return *instance;
}

foundation::Dictionary LMLocationManager::getGPSDictionary() const {
    using location::CLAuthorizationStatus;
    const location::CLLocationManager manager;
    const CLAuthorizationStatus status = location::CLLocationManager::authorizationStatus();
    if (status != CLAuthorizationStatus::authorizedAlways && status != CLAuthorizationStatus::authorizedWhenInUse)
        return {};
    const auto fix = manager.location();
    if (!fix) return {};
    const double latitude = fix->coordinate.latitude, longitude = fix->coordinate.longitude;
    // The coordinates are stored without a sign, which moves into the reference letter: latitude
    // -33.9 becomes 33.9 with "S". Exactly zero counts as "N" and "E". The altitude has no
    // reference entry here and keeps its sign.
    return {
        {imageio::kCGImagePropertyGPSLatitude, foundation::Value(std::abs(latitude))},
        {imageio::kCGImagePropertyGPSLatitudeRef, foundation::Value(latitude < 0 ? "S" : "N")},
        {imageio::kCGImagePropertyGPSLongitude, foundation::Value(std::abs(longitude))},
        {imageio::kCGImagePropertyGPSLongitudeRef, foundation::Value(longitude < 0 ? "W" : "E")},
        {imageio::kCGImagePropertyGPSAltitude, foundation::Value(fix->altitude)},
    };
}

}  // namespace kavori
