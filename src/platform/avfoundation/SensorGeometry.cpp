/*
 * Converts rectangles, points and angles between the upright picture, the landscape sensor and the
 * picture a connection shows. Everything rests on one convention, a quarter turn between sensor
 * and upright picture, so a change to one mapping must be made in its inverse and in the roll
 * offset too.
 */
#include "avfoundation/SensorGeometry.h"

#include <cmath>

namespace avfoundation::SensorGeometry {

graphics::CGRect uprightToSensor(const graphics::CGRect& upright) {
    const auto u = upright.standardized();
    // The sensor is the upright picture turned a quarter anticlockwise: upright (x, y)
    // lands on sensor (y, 1 - x).
    return {u.minY(), 1 - u.maxX(), u.height(), u.width()};
}

graphics::CGRect sensorToUpright(const graphics::CGRect& sensor) {
    const auto s = sensor.standardized();
    return {1 - s.maxY(), s.minX(), s.height(), s.width()};
}

graphics::CGPoint sensorToOriented(graphics::CGPoint p, AVCaptureVideoOrientation orientation, bool mirrored) {
    graphics::CGPoint o;
    switch (orientation) {
        case AVCaptureVideoOrientation::portrait: o = {1 - p.y, p.x}; break;
        case AVCaptureVideoOrientation::portraitUpsideDown: o = {p.y, 1 - p.x}; break;
        case AVCaptureVideoOrientation::landscapeLeft: o = {1 - p.x, 1 - p.y}; break;
        case AVCaptureVideoOrientation::landscapeRight:
        default: o = p; break;
    }
    // Mirroring acts on the shown picture's x, so it must follow the turn.
    if (mirrored) o.x = 1 - o.x;
    return o;
}

bool isPortrait(AVCaptureVideoOrientation orientation) {
    return orientation == AVCaptureVideoOrientation::portrait ||
           orientation == AVCaptureVideoOrientation::portraitUpsideDown;
}

graphics::UIImageOrientation stillOrientation(AVCaptureVideoOrientation orientation) {
    switch (orientation) {
        case AVCaptureVideoOrientation::portrait: return graphics::UIImageOrientation::right;
        case AVCaptureVideoOrientation::portraitUpsideDown: return graphics::UIImageOrientation::left;
        case AVCaptureVideoOrientation::landscapeLeft: return graphics::UIImageOrientation::down;
        case AVCaptureVideoOrientation::landscapeRight:
        default: return graphics::UIImageOrientation::up;
    }
}

namespace {
double wrap360(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    return d;
}
}  // namespace

double quantiseRoll(double roll) {
    if (!std::isfinite(roll)) return 0;
    // Wrapped again because rounding can reach a full turn: 350 rounds to 360, which must become
    // 0.
    return wrap360(std::round(wrap360(roll) / 30.0) * 30.0);
}

double sensorRollFromUpright(double uprightRoll) { return quantiseRoll(uprightRoll + 270.0); }

double quantiseYaw(double yaw) {
    if (!std::isfinite(yaw)) return 0;
    const double y = wrap360(yaw);
    // 360 stands in for 0 at the upper end, so that 350 is nearest to frontal and not to 315; the
    // return turns it back into 0.
    static constexpr double kSteps[] = {0, 45, 90, 270, 315, 360};
    double best = 0;
    double bestDistance = 1e9;
    for (double step : kSteps) {
        const double distance = std::abs(y - step);
        // Strictly less, so a tie keeps the earlier step: 180 is 90 away from both 90 and 270 and
        // gives 90.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = step;
        }
    }
    return best == 360 ? 0 : best;
}

}  // namespace avfoundation::SensorGeometry
