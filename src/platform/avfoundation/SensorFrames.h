#pragma once

#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

#include "avfoundation/AVCaptureTypes.h"
#include "avfoundation/CaptureBackend.h"
#include "graphics/Geometry.h"

namespace avfoundation {

// Making and showing sensor frames, shared by the backends and the outputs.

// A landscape sensor frame turned and mirrored as a connection shows it. The sensor's
// own orientation without mirroring returns the same matrix (no copy).
cv::Mat orientSensorFrame(const cv::Mat& sensor, AVCaptureVideoOrientation orientation, bool mirrored);

// A picture (grey, BGR or BGRA) as the upright picture of a preset: aspect-filled
// (centre-cropped) into its portrait size, format.height wide and format.width high,
// in BGRA.
cv::Mat uprightPictureForFormat(const cv::Mat& picture, const CaptureFormat& format);

// The landscape sensor frame of an upright picture (a quarter turn anticlockwise).
cv::Mat sensorFrameFromUpright(const cv::Mat& upright);

// A face given in the upright picture's terms (bounds normalised, roll clockwise with 0
// upright, yaw in the platform's sense) as the sensor reports it.
SensorFace sensorFaceFromUpright(std::int64_t faceID, const graphics::CGRect& bounds, std::optional<double> roll,
                                 std::optional<double> yaw);

}  // namespace avfoundation
