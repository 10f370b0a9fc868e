/*
 * Gives session outputs their shared base: one connection, made with the output and kept through
 * every attach and detach, and a record of the owning session.
 */
#include "avfoundation/AVCaptureOutput.h"

namespace avfoundation {

AVCaptureOutput::AVCaptureOutput()
    : connection_(std::make_shared<AVCaptureConnection>(AVCaptureVideoOrientation::landscapeRight, false)) {}

AVCaptureConnectionRef AVCaptureOutput::connectionWithMediaType(const AVMediaType& mediaType) const {
    if (mediaType != AVMediaTypeVideo || !connection_->isAttached()) return nullptr;
    return connection_;
}

// Held weakly, because the session holds its outputs strongly and a strong link back would keep
// both alive.
std::shared_ptr<AVCaptureSession> AVCaptureOutput::owner() const {
    std::lock_guard lock(ownerMutex_);
    return owner_.lock();
}

void AVCaptureOutput::setOwner(const std::shared_ptr<AVCaptureSession>& session) {
    std::lock_guard lock(ownerMutex_);
    owner_ = session;
}

void AVCaptureOutput::frameArrived(const std::shared_ptr<const CaptureFrame>&, AVCaptureDevicePosition) {}

}  // namespace avfoundation
