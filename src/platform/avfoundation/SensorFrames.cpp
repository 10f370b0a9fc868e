/*
 * Turns pictures into the landscape frames a sensor delivers, and such frames into what a
 * connection shows. A picture passes through uprightPictureForFormat and then
 * sensorFrameFromUpright; orientSensorFrame with portrait undoes that last quarter turn.
 * sensorFaceFromUpright applies the same turn to a face through SensorGeometry, so pixels and face
 * bounds agree only while both keep one convention.
 */
#include "avfoundation/SensorFrames.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "avfoundation/SensorGeometry.h"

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
    cv::Mat flipped;
    // Mirrors left to right as shown, hence after the turn. A second matrix is needed because
    // turned may share the sensor's pixels, which an in-place flip would change.
    cv::flip(turned, flipped, 1);
    return flipped;
}

cv::Mat uprightPictureForFormat(const cv::Mat& picture, const CaptureFormat& format) {
    cv::Mat bgra;
    if (picture.channels() == 1) {
        cv::cvtColor(picture, bgra, cv::COLOR_GRAY2BGRA);
    } else if (picture.channels() == 3) {
        cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
    } else {
        bgra = picture;
    }
    const int width = format.height;
    const int height = format.width;
    // The larger ratio fills both sides. A 640x640 picture for a 1280x720 format (720x1280
    // upright) gives max(1.125, 2) = 2, so the crop is 360x640 starting at x = 140.
    const double scale = std::max(double(width) / bgra.cols, double(height) / bgra.rows);
    const int cropWidth = std::clamp(int(std::lround(width / scale)), 1, bgra.cols);
    const int cropHeight = std::clamp(int(std::lround(height / scale)), 1, bgra.rows);
    const cv::Rect crop((bgra.cols - cropWidth) / 2, (bgra.rows - cropHeight) / 2, cropWidth, cropHeight);
    cv::Mat upright;
    cv::resize(bgra(crop), upright, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return upright;
}

cv::Mat sensorFrameFromUpright(const cv::Mat& upright) {
    cv::Mat sensor;
    cv::rotate(upright, sensor, cv::ROTATE_90_COUNTERCLOCKWISE);
    return sensor;
}

SensorFace sensorFaceFromUpright(std::int64_t faceID, const graphics::CGRect& bounds, std::optional<double> roll,
                                 std::optional<double> yaw) {
    SensorFace face;
    face.faceID = faceID;
    face.bounds = SensorGeometry::uprightToSensor(bounds);
    if (roll) face.rollAngle = SensorGeometry::sensorRollFromUpright(*roll);
    if (yaw) face.yawAngle = SensorGeometry::quantiseYaw(*yaw);
    return face;
}

}  // namespace avfoundation
