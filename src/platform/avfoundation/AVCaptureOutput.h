#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "avfoundation/AVCaptureConnection.h"
#include "avfoundation/AVCaptureTypes.h"
#include "avfoundation/CaptureBackend.h"
#include "foundation/Object.h"

namespace avfoundation {

class AVCaptureSession;

// The root of a session's outputs. Each output has one video connection, present
// while it belongs to a session with a camera input. An output belongs to one session:
// adding it to another moves it there. Configured on the main thread;
// frames reach it on the session's frame thread.
class AVCaptureOutput : public foundation::Object {
public:
    ~AVCaptureOutput() override = default;

    // The video connection; none for another media type or while unconnected.
    AVCaptureConnectionRef connectionWithMediaType(const AVMediaType& mediaType) const;

protected:
    AVCaptureOutput();

    friend class AVCaptureSession;
    // Each frame of the running session, on its frame thread (one at a time).
    virtual void frameArrived(const std::shared_ptr<const CaptureFrame>& frame, AVCaptureDevicePosition position);
    // The session stopped (main thread): forget per-run state.
    virtual void sessionStopped() {}

    const AVCaptureConnectionRef& connection() const { return connection_; }

private:
    std::shared_ptr<AVCaptureSession> owner() const;
    void setOwner(const std::shared_ptr<AVCaptureSession>& session);

    AVCaptureConnectionRef connection_;
    mutable std::mutex ownerMutex_;
    std::weak_ptr<AVCaptureSession> owner_;
};

using AVCaptureOutputRef = std::shared_ptr<AVCaptureOutput>;

}  // namespace avfoundation
