#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "avfoundation/AVCaptureTypes.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "foundation/Object.h"

namespace avfoundation {

class CaptureBackend;

// A camera of the backend in use (CaptureBackends). The same device object is returned
// for the same camera until the backend is changed. Position and torch presence are
// fixed; the torch state changes only under the configuration lock. Any thread; the
// camera views call it on the main thread.
//
//   auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
//   if (device && device->hasTorch() && device->lockForConfiguration().hasValue()) {
//       (void)device->setTorchModeOnWithLevel(1.0);
//       device->unlockForConfiguration();
//   }
class AVCaptureDevice : public foundation::Object {
    struct Token {};

public:
    using AccessHandler = std::function<void(bool granted)>;

    // Every video device, in the backend's order; nothing for another media type.
    static std::vector<std::shared_ptr<AVCaptureDevice>> devices();
    static std::vector<std::shared_ptr<AVCaptureDevice>> devicesWithMediaType(const AVMediaType& mediaType);
    // The first back camera, else the first device; none without devices.
    static std::shared_ptr<AVCaptureDevice> defaultDeviceWithMediaType(const AVMediaType& mediaType);

    static AVAuthorizationStatus authorizationStatusForMediaType(const AVMediaType& mediaType);
    // Asynchronous: the handler runs on a queue of the stand-in's own, never inside this
    // call and never on the main thread in production (a serial queue made under
    // foundation::DeterministicQueues runs on the main run loop instead). Asked while the
    // status is not determined, the backend gives the user's answer and the status
    // becomes authorised or denied; otherwise the answer is whether the status is
    // authorised.
    static void requestAccessForMediaType(const AVMediaType& mediaType, AccessHandler handler);

    AVCaptureDevice(Token, std::shared_ptr<CaptureBackend> backend, std::string uniqueID, std::string localizedName,
                    AVCaptureDevicePosition position, bool hasTorch);

    const std::string& uniqueID() const { return uniqueID_; }
    const std::string& localizedName() const { return localizedName_; }
    AVCaptureDevicePosition position() const { return position_; }

    // Fails when the backend refuses the lock (another process holds the camera).
    foundation::Expected<void> lockForConfiguration();
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    bool hasTorch() const { return hasTorch_; }
    bool isTorchModeSupported(AVCaptureTorchMode mode) const;
    AVCaptureTorchMode torchMode() const;
    bool isTorchActive() const;
    float torchLevel() const;
    // Both need the configuration lock (an error without it, as the platform raises).
    // The level is 0 < level <= 1; it turns the torch on.
    foundation::Expected<void> setTorchModeOnWithLevel(float level);
    foundation::Expected<void> setTorchMode(AVCaptureTorchMode mode);

    // The backend this device belongs to (the session opens streams through it).
    const std::shared_ptr<CaptureBackend>& backend() const { return backend_; }

private:
    friend class CaptureDeviceRegistry;

    std::shared_ptr<CaptureBackend> backend_;
    std::string uniqueID_;
    std::string localizedName_;
    AVCaptureDevicePosition position_;
    bool hasTorch_;

    mutable std::mutex mutex_;
    bool locked_ = false;
    AVCaptureTorchMode torchMode_ = AVCaptureTorchMode::off;
    float torchLevel_ = 0;
};

using AVCaptureDeviceRef = std::shared_ptr<AVCaptureDevice>;

}  // namespace avfoundation
