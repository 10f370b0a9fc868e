#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "avfoundation/AVCaptureTypes.h"
#include "foundation/Object.h"

namespace avfoundation {

class AVCaptureSession;

// The video link between a session's camera input and one output or preview layer. It
// exists while the session has a camera input (outputs and layers answer none
// otherwise). Orientation and enabled are set on the main thread and read by the frame
// thread, so they are atomic.
//
// Orientation turns the pixels an output delivers (video-data frames, the preview), but
// a still is delivered as the sensor took it with the orientation as its EXIF tag. The
// default is the sensor's own landscapeRight; a preview layer's connection starts in
// portrait. A preview's connection mirrors the front camera; an output's never mirrors.
class AVCaptureConnection : public foundation::Object {
public:
    explicit AVCaptureConnection(AVCaptureVideoOrientation orientation, bool automaticallyAdjustsMirroring);

    bool isEnabled() const { return enabled_.load(); }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Whether the session it belongs to is running and the connection is enabled.
    bool isActive() const;

    bool isVideoOrientationSupported() const { return true; }
    AVCaptureVideoOrientation videoOrientation() const { return orientation_.load(); }
    // A raw value outside 1...4 is ignored, as the platform's setter does with an
    // unknown orientation.
    void setVideoOrientation(AVCaptureVideoOrientation orientation);

    // Mirrored: the front camera's, on a connection made to follow the camera.
    bool isVideoMirrored() const;

    // Whether it currently links a camera input.
    bool isAttached() const { return attached_.load(); }
    // The session it belongs to while attached.
    std::shared_ptr<AVCaptureSession> session() const;

    // Set by the session when it gains or loses its camera input.
    void attach(const std::shared_ptr<AVCaptureSession>& session, AVCaptureDevicePosition position);
    void detach();

private:
    std::atomic<bool> enabled_{true};
    std::atomic<AVCaptureVideoOrientation> orientation_;
    const bool automaticallyAdjustsMirroring_;
    std::atomic<AVCaptureDevicePosition> position_{AVCaptureDevicePosition::unspecified};
    mutable std::mutex mutex_;
    std::weak_ptr<AVCaptureSession> session_;
    std::atomic<bool> attached_{false};
};

using AVCaptureConnectionRef = std::shared_ptr<AVCaptureConnection>;

}  // namespace avfoundation
