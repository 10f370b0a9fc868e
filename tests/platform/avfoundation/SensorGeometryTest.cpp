/*
 * Checks the conversions between the upright portrait picture and the sensor's landscape frame, in
 * unit coordinates with the origin at the top left. Tables of cases cover rectangles in both
 * directions, points as a connection shows them, the Exif tag of a still, and roll and yaw angles.
 * The functions under test are called on the class itself, so the tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CameraTestSupport.h"
#include "avfoundation/SensorGeometry.h"

using namespace avfoundation;
using kavori::testing::rectsNear;

namespace {

TEST(SensorGeometryTest, UprightRectanglesTurnAQuarterAnticlockwiseIntoTheSensor) {
    struct Case {
        const char* name;
        graphics::CGRect upright;
        graphics::CGRect sensor;
    };
    // The expected rule is sensor = {y, 1 - x - width, height, width}. For the top-left corner {0,
    // 0, 0.2, 0.1} that gives y = 1 - 0 - 0.2 = 0.8, and the sides swap to 0.1 by 0.2.
    const Case cases[] = {
        // The top of the upright picture is the sensor's left edge, its right the sensor's top.
        {"top-left corner", {0, 0, 0.2, 0.1}, {0, 0.8, 0.1, 0.2}},
        {"top-right corner", {0.8, 0, 0.2, 0.1}, {0, 0, 0.1, 0.2}},
        {"bottom-left corner", {0, 0.9, 0.2, 0.1}, {0.9, 0.8, 0.1, 0.2}},
        {"centre", {0.3, 0.3, 0.4, 0.3}, {0.3, 0.3, 0.3, 0.4}},
        {"whole picture", {0, 0, 1, 1}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(rectsNear(SensorGeometry::uprightToSensor(c.upright), c.sensor));
        EXPECT_TRUE(rectsNear(SensorGeometry::sensorToUpright(c.sensor), c.upright));
    }
}

TEST(SensorGeometryTest, ShownPointsFollowTheConnectionOrientationAndMirroring) {
    // The sensor point that is the upright picture's top-left corner, (0, 1).
    const graphics::CGPoint uprightTopLeft{0, 1};
    struct Case {
        AVCaptureVideoOrientation orientation;
        bool mirrored;
        graphics::CGPoint shown;
    };
    // Portrait takes a sensor point (x, y) to (1 - y, x), so (0, 1) is shown at (0, 0); mirroring
    // then flips x to 1. landscapeRight leaves the point where it is.
    const Case cases[] = {
        {AVCaptureVideoOrientation::portrait, false, {0, 0}},
        {AVCaptureVideoOrientation::portrait, true, {1, 0}},
        {AVCaptureVideoOrientation::portraitUpsideDown, false, {1, 1}},
        {AVCaptureVideoOrientation::landscapeRight, false, {0, 1}},
        {AVCaptureVideoOrientation::landscapeLeft, false, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation) * 10 + c.mirrored);
        const auto p = SensorGeometry::sensorToOriented(uprightTopLeft, c.orientation, c.mirrored);
        EXPECT_DOUBLE_EQ(p.x, c.shown.x);
        EXPECT_DOUBLE_EQ(p.y, c.shown.y);
    }
}

TEST(SensorGeometryTest, StillsCarryTheConnectionOrientationAsTheirExifTag) {
    EXPECT_EQ(graphics::exifOrientation(SensorGeometry::stillOrientation(AVCaptureVideoOrientation::portrait)), 6);
    EXPECT_EQ(graphics::exifOrientation(SensorGeometry::stillOrientation(AVCaptureVideoOrientation::portraitUpsideDown)), 8);
    EXPECT_EQ(graphics::exifOrientation(SensorGeometry::stillOrientation(AVCaptureVideoOrientation::landscapeRight)), 1);
    EXPECT_EQ(graphics::exifOrientation(SensorGeometry::stillOrientation(AVCaptureVideoOrientation::landscapeLeft)), 3);
}

TEST(SensorGeometryTest, AnglesArriveInThePlatformSteps) {
    struct Case {
        double in;
        double roll;         // as an upright-picture roll turned into sensor terms
        double yaw;
    };
    // Roll goes to the nearest 30 and is then turned back by 90: 16 becomes 30, then 300. Yaw goes
    // to the nearest 45 but stops at a full side view, so 180 gives 90 and 200 gives 270.
    const Case cases[] = {
        {0, 270, 0},   {14, 270, 0},  {16, 300, 0},   {30, 300, 45},  {-30, 240, 315}, {60, 330, 45},
        {90, 0, 90},   {100, 0, 90},  {180, 90, 90},  {200, 120, 270}, {269, 180, 270}, {300, 210, 315},
        {330, 240, 315}, {350, 270, 0}, {-90, 180, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_DOUBLE_EQ(SensorGeometry::sensorRollFromUpright(c.in), c.roll);
        EXPECT_DOUBLE_EQ(SensorGeometry::quantiseYaw(c.in), c.yaw);
    }
    // Angles that are not finite fall back to 0 instead of passing through the rounding.
    EXPECT_DOUBLE_EQ(SensorGeometry::quantiseRoll(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_DOUBLE_EQ(SensorGeometry::quantiseYaw(std::numeric_limits<double>::infinity()), 0);
}

}  // namespace
