/*
 * Turns a sensor frame to the wanted orientation and then mirrors it if asked. The turn comes
 * first, so the mirror swaps left and right of the picture as shown.
 */
#include "avfoundation/FrameOrientation.h"

#include <opencv2/core.hpp>

namespace avfoundation {

cv::Mat orientSensorFrame(const cv::Mat& sensor, AVCaptureVideoOrientation orientation, bool mirrored) {
    cv::Mat turned;
    switch (orientation) {
        case AVCaptureVideoOrientation::portrait: cv::rotate(sensor, turned, cv::ROTATE_90_CLOCKWISE); break;
        case AVCaptureVideoOrientation::portraitUpsideDown:
            cv::rotate(sensor, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        case AVCaptureVideoOrientation::landscapeLeft: cv::rotate(sensor, turned, cv::ROTATE_180); break;
        case AVCaptureVideoOrientation::landscapeRight:
        default: turned = sensor; break;
    }
    if (!mirrored) return turned;
    // Needs its own matrix: turned may still share the sensor's pixels, and flipping in place
    // would change a frame that others read.
    cv::Mat flipped;
    cv::flip(turned, flipped, 1);
    return flipped;
}

}  // namespace avfoundation
