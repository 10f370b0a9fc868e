#pragma once

#include <optional>

#include "avfoundation/AVCaptureTypes.h"
#include "graphics/Geometry.h"
#include "graphics/UIImage.h"

namespace avfoundation {

// The camera's geometry as the platform has it. The sensor is landscape: the upright
// picture of a phone held in portrait is the sensor frame turned a quarter clockwise,
// for the front camera as for the back (the sensor never mirrors; only the front
// preview does). Normalised coordinates are 0...1 with the origin top-left.
namespace SensorGeometry {

// A rectangle of the upright (portrait) picture to the sensor frame, and back.
graphics::CGRect uprightToSensor(const graphics::CGRect& upright);
graphics::CGRect sensorToUpright(const graphics::CGRect& sensor);

// A normalised sensor point shown through a connection of this orientation (and
// mirroring), as a normalised point of the shown picture.
graphics::CGPoint sensorToOriented(graphics::CGPoint sensor, AVCaptureVideoOrientation orientation, bool mirrored);
// Whether the shown picture is portrait (the sensor's sides exchanged).
bool isPortrait(AVCaptureVideoOrientation orientation);

// The EXIF orientation tag a still taken through this orientation carries (stills are
// never mirrored): portrait 6, upside down 8, landscape right 1, landscape left 3.
graphics::UIImageOrientation stillOrientation(AVCaptureVideoOrientation orientation);

// A roll measured clockwise in the upright picture (0 upright) to the platform's
// sensor convention (upright 270), rounded to the 30-degree step, in 0...330.
double sensorRollFromUpright(double uprightRoll);
// Rounded to the 30-degree step, in 0...330.
double quantiseRoll(double roll);
// Rounded to the nearest of 0, 45, 90, 270, 315 (a back view, 135...225, goes to the
// nearer side).
double quantiseYaw(double yaw);

}  // namespace SensorGeometry

}  // namespace avfoundation
