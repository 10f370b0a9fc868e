/*
 * Checks the location state that managers share: static setters record an authorization status and
 * a last position, and managers made afterwards read them back. The first check needs a process in
 * which no status has been set yet.
 */
#include <gtest/gtest.h>

#include "location/CLLocationManager.h"

using namespace location;

TEST(CLLocationManager, StartsUndecidedWithNoPositionAndKeepsWhatTheHostSets) {
    EXPECT_EQ(CLLocationManager::authorizationStatus(), CLAuthorizationStatus::notDetermined);
    EXPECT_FALSE(CLLocationManager().location());

    CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus::authorizedWhenInUse);
    CLLocationManager::setLastKnownLocation(CLLocation{{-33.45, -70.66}, 520});
    EXPECT_EQ(static_cast<int>(CLLocationManager::authorizationStatus()), 4);
    const auto fix = CLLocationManager().location();  // every manager sees the system's record
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->coordinate.latitude, -33.45);
    EXPECT_EQ(fix->altitude, 520);

    // Clearing the position removes it for managers made later; the authorization status set above
    // is not touched by this call.
    CLLocationManager::setLastKnownLocation(std::nullopt);
    EXPECT_FALSE(CLLocationManager().location());
}

TEST(CLLocationManager, RawValuesAreThePlatformsOwn) {
    EXPECT_EQ(static_cast<int>(CLAuthorizationStatus::notDetermined), 0);
    EXPECT_EQ(static_cast<int>(CLAuthorizationStatus::restricted), 1);
    EXPECT_EQ(static_cast<int>(CLAuthorizationStatus::denied), 2);
    EXPECT_EQ(static_cast<int>(CLAuthorizationStatus::authorizedAlways), 3);
    EXPECT_EQ(static_cast<int>(CLAuthorizationStatus::authorizedWhenInUse), 4);
}
