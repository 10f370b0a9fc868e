/*
 * Holds what links a session's camera to one output or preview, and answers queries from it on
 * demand. The mutex guards the weak session pointer; the other changing fields are atomics read
 * without it.
 */
#include "avfoundation/AVCaptureConnection.h"

#include "avfoundation/AVCaptureSession.h"

namespace avfoundation {

AVCaptureConnection::AVCaptureConnection(AVCaptureVideoOrientation orientation, bool automaticallyAdjustsMirroring)
    : orientation_(orientation), automaticallyAdjustsMirroring_(automaticallyAdjustsMirroring) {}

std::shared_ptr<AVCaptureSession> AVCaptureConnection::session() const {
    std::lock_guard lock(mutex_);
    return session_.lock();
}

// The two flags are tested before the lock is taken. An expired session counts as inactive.
bool AVCaptureConnection::isActive() const {
    if (!enabled_.load() || !attached_.load()) return false;
    auto s = session();
    return s && s->isRunning();
}

void AVCaptureConnection::setVideoOrientation(AVCaptureVideoOrientation orientation) {
    if (isValidVideoOrientation(static_cast<std::int64_t>(orientation))) orientation_ = orientation;
}

bool AVCaptureConnection::isVideoMirrored() const {
    return automaticallyAdjustsMirroring_ && position_.load() == AVCaptureDevicePosition::front;
}

// attached_ is written last, so a reader that finds it true also finds the session and position
// set. detach clears it first.
void AVCaptureConnection::attach(const std::shared_ptr<AVCaptureSession>& session, AVCaptureDevicePosition position) {
    {
        std::lock_guard lock(mutex_);
        session_ = session;
    }
    position_ = position;
    attached_ = true;
}

void AVCaptureConnection::detach() {
    attached_ = false;
    position_ = AVCaptureDevicePosition::unspecified;
    std::lock_guard lock(mutex_);
    session_.reset();
}

}  // namespace avfoundation
