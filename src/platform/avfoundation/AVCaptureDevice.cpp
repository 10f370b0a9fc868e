/*
 * Looks cameras up and keeps the configuration lock and torch state of each. Lookups go through a
 * registry that matches the backend's descriptions against device objects it already made, so
 * callers share one object and its state. A torch change passes the lock check, then the support
 * and range checks, then the backend, and is recorded in the device after the backend has accepted
 * it. Each device's mutex guards its lock flag, torch mode and level; the identity fields are set
 * at construction.
 */
#include "avfoundation/AVCaptureDevice.h"

#include "avfoundation/CaptureBackend.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/CaptureError.h"
#include "foundation/DispatchQueue.h"

namespace avfoundation {

namespace {

bool isVideo(const AVMediaType& mediaType) { return mediaType == AVMediaTypeVideo; }

}  // namespace

// One device object per camera of the current backend, so that torch state and the
// configuration lock are shared by every caller that looks the camera up.
class CaptureDeviceRegistry {
public:
    // The backend is asked for its cameras before the static mutex is taken, so that call does not
    // hold up other lookups.
    static std::vector<AVCaptureDeviceRef> devices() {
        auto backend = CaptureBackends::current();
        const auto descriptions = backend->devices();
        static std::mutex mutex;
        // Allocated and not freed, so the cache is not destroyed at exit while devices may still
        // be in use.
        static auto* cache = new Cache;
        std::lock_guard lock(mutex);
        // A different backend empties the cache, since cached devices hold the backend they were
        // made with. Devices that callers still hold go on using the old one.
        if (cache->backend.lock() != backend) {
            cache->devices.clear();
            cache->backend = backend;
        }
        std::vector<AVCaptureDeviceRef> result;
        for (const auto& d : descriptions) {
            AVCaptureDeviceRef found;
            for (const auto& known : cache->devices) {
                // The name is not compared, so a renamed camera keeps its object and its old name.
                // A change of position or torch presence gives a new object, because a device
                // cannot change those.
                if (known->uniqueID_ == d.uniqueID && known->position_ == d.position && known->hasTorch_ == d.hasTorch) {
                    found = known;
                }
            }
            if (!found) {
                found = std::make_shared<AVCaptureDevice>(AVCaptureDevice::Token{}, backend, d.uniqueID,
                                                          d.localizedName, d.position, d.hasTorch);
                cache->devices.push_back(found);
            }
            result.push_back(found);
        }
        return result;
    }

private:
    struct Cache {
        std::weak_ptr<CaptureBackend> backend;
        std::vector<AVCaptureDeviceRef> devices;
    };
};

AVCaptureDevice::AVCaptureDevice(Token, std::shared_ptr<CaptureBackend> backend, std::string uniqueID,
                                 std::string localizedName, AVCaptureDevicePosition position, bool hasTorch)
    : backend_(std::move(backend)),
      uniqueID_(std::move(uniqueID)),
      localizedName_(std::move(localizedName)),
      position_(position),
      hasTorch_(hasTorch) {}

std::vector<AVCaptureDeviceRef> AVCaptureDevice::devices() { return CaptureDeviceRegistry::devices(); }

std::vector<AVCaptureDeviceRef> AVCaptureDevice::devicesWithMediaType(const AVMediaType& mediaType) {
    if (!isVideo(mediaType)) return {};
    return devices();
}

AVCaptureDeviceRef AVCaptureDevice::defaultDeviceWithMediaType(const AVMediaType& mediaType) {
    const auto all = devicesWithMediaType(mediaType);
    for (const auto& d : all) {
        if (d->position() == AVCaptureDevicePosition::back) return d;
    }
    return all.empty() ? nullptr : all.front();
}

// Media other than video counts as authorised without asking the backend.
AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(const AVMediaType& mediaType) {
    if (!isVideo(mediaType)) return AVAuthorizationStatus::authorized;
    return CaptureBackends::current()->authorizationStatus();
}

void AVCaptureDevice::requestAccessForMediaType(const AVMediaType& mediaType, AccessHandler handler) {
    // The backend is taken now, so the request is answered by the one in use at the time of the
    // call even if it is changed before the task runs.
    auto backend = CaptureBackends::current();
    // A queue per request, held by its own task: it ends when the answer is given, and
    // the caller never waits for it.
    auto queue = foundation::DispatchQueue::serial("camera access answer");
    // Mutable because the task resets its own captured queue at the end.
    queue->async([queue, backend, video = isVideo(mediaType), handler = std::move(handler)]() mutable {
        bool granted = true;
        if (video) {
            const auto status = backend->authorizationStatus();
            granted = status == AVAuthorizationStatus::notDetermined ? backend->answerAccessRequest()
                                                                     : status == AVAuthorizationStatus::authorized;
        }
        if (handler) handler(granted);
        // Given up after the handler has returned, so the queue is held at least that long.
        queue.reset();
    });
}

// The flag is set after the backend agrees, and a refusal leaves it as it was. It is a flag and
// not a count: two locks are ended by one unlock.
foundation::Expected<void> AVCaptureDevice::lockForConfiguration() {
    auto locked = backend_->lockForConfiguration(uniqueID_);
    if (!locked.hasValue()) return locked;
    std::lock_guard lock(mutex_);
    locked_ = true;
    return {};
}

void AVCaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(mutex_);
    locked_ = false;
}

bool AVCaptureDevice::isLockedForConfiguration() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

// Off is accepted even without a torch.
bool AVCaptureDevice::isTorchModeSupported(AVCaptureTorchMode mode) const {
    return hasTorch_ || mode == AVCaptureTorchMode::off;
}

AVCaptureTorchMode AVCaptureDevice::torchMode() const {
    std::lock_guard lock(mutex_);
    return torchMode_;
}

bool AVCaptureDevice::isTorchActive() const {
    std::lock_guard lock(mutex_);
    return torchMode_ == AVCaptureTorchMode::on;
}

// torchLevel_ keeps the last level while the torch is off, so the mode decides whether it is
// reported.
float AVCaptureDevice::torchLevel() const {
    std::lock_guard lock(mutex_);
    return torchMode_ == AVCaptureTorchMode::on ? torchLevel_ : 0.0f;
}

// isLockedForConfiguration takes mutex_ itself, so it has to run before this method locks that
// non-recursive mutex.
foundation::Expected<void> AVCaptureDevice::setTorchModeOnWithLevel(float level) {
    if (!isLockedForConfiguration()) return captureFailure(AVError::unknown, "The device is not locked for configuration");
    if (!hasTorch_) return captureFailure(AVError::torchLevelUnavailable, "The device has no torch");
    // Written as a negated range so that NaN is refused too: 0 fails, 0.5 and 1 pass.
    if (!(level > 0.0f && level <= 1.0f)) return captureFailure(AVError::torchLevelUnavailable, "Torch level out of range");
    auto set = backend_->setTorch(uniqueID_, AVCaptureTorchMode::on, level);
    if (!set.hasValue()) return set;
    std::lock_guard lock(mutex_);
    torchMode_ = AVCaptureTorchMode::on;
    torchLevel_ = level;
    return {};
}

foundation::Expected<void> AVCaptureDevice::setTorchMode(AVCaptureTorchMode mode) {
    if (!isLockedForConfiguration()) return captureFailure(AVError::unknown, "The device is not locked for configuration");
    if (!isTorchModeSupported(mode)) return captureFailure(AVError::torchLevelUnavailable, "Torch mode not supported");
    // On means full level: after a level of 0.3, setting the mode to on raises it to 1.
    const float level = mode == AVCaptureTorchMode::on ? 1.0f : 0.0f;
    auto set = backend_->setTorch(uniqueID_, mode, level);
    if (!set.hasValue()) return set;
    std::lock_guard lock(mutex_);
    torchMode_ = mode;
    if (mode == AVCaptureTorchMode::on) torchLevel_ = level;
    return {};
}

}  // namespace avfoundation
