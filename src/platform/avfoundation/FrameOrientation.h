#pragma once

#include <opencv2/core.hpp>

#include "avfoundation/AVCaptureTypes.h"

namespace avfoundation {

// A landscape sensor frame turned and mirrored as a connection shows it. The sensor's
// own orientation without mirroring returns the same matrix (no copy).
cv::Mat orientSensorFrame(const cv::Mat& sensor, AVCaptureVideoOrientation orientation, bool mirrored);

}  // namespace avfoundation
