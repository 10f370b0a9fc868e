#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "avfoundation/AVCaptureTypes.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "foundation/RunLoop.h"
#include "graphics/Geometry.h"

namespace avfoundation {

// A face as the sensor reports it: bounds normalised 0...1 in the landscape sensor
// frame (origin top-left of the frame as delivered), angles in the platform's
// convention (an upright face of a phone held in portrait has roll 270), already
// quantised: roll in steps of 30, yaw one of 0, 45, 90, 270, 315.
struct SensorFace {
    std::int64_t faceID = 0;
    graphics::CGRect bounds;
    std::optional<double> rollAngle;
    std::optional<double> yawAngle;
};

// One sensor frame: landscape BGRA pixels (CV_8UC4, never written after delivery, so
// shared freely between threads) and the faces found in it.
struct CaptureFrame {
    cv::Mat pixels;
    std::vector<SensorFace> faces;
    foundation::Duration timestamp{0};
};

// The frame size a session asks of its device (landscape, width >= height).
struct CaptureFormat {
    int width = 1920;
    int height = 1080;
};

struct CaptureDeviceDescription {
    std::string uniqueID;
    std::string localizedName;
    AVCaptureDevicePosition position = AVCaptureDevicePosition::unspecified;
    bool hasTorch = false;
};

// A device opened by a device input. start() and stop() are called on the main thread;
// the sink may be called on any one thread at a time (the backend's), between start()
// and the return of stop(), never after.
class CaptureStream {
public:
    using Sink = std::function<void(CaptureFrame)>;
    virtual ~CaptureStream() = default;
    virtual void start(const CaptureFormat& format, Sink sink) = 0;
    virtual void stop() = 0;
};

// Where frames, faces, devices and the camera permission come from. The capture classes
// (AVCaptureDevice, AVCaptureSession, ...) are a façade over the one backend in use
// (CaptureBackends). Implementations are thread-safe: devices(), the access calls and
// the torch calls may come from any thread.
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;

    // In the platform's order (the first front and the first back device are the ones
    // the camera views take).
    virtual std::vector<CaptureDeviceDescription> devices() = 0;

    virtual AVAuthorizationStatus authorizationStatus() = 0;
    // The user's answer to an access request while the status is not determined; the
    // backend records the new status. Called on the façade's answering queue, never on
    // the main thread in production.
    virtual bool answerAccessRequest() = 0;

    // Opening can fail like the platform's device input (device gone, in use).
    virtual foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error> openStream(
        const std::string& uniqueID) = 0;

    // Torch control: failures as the platform reports them (lock refused, level not
    // available). The torch state itself is kept by AVCaptureDevice.
    virtual foundation::Expected<void> lockForConfiguration(const std::string& uniqueID) = 0;
    virtual foundation::Expected<void> setTorch(const std::string& uniqueID, AVCaptureTorchMode mode, float level) = 0;
};

}  // namespace avfoundation
