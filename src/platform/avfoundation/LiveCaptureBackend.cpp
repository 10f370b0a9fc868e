#include "avfoundation/LiveCaptureBackend.h"

#include <mutex>

#include "avfoundation/CameraAccessSetting.h"
#include "avfoundation/CaptureError.h"

namespace avfoundation {

struct LiveCaptureBackend::State {
    std::mutex mutex;
    std::string source;
    std::shared_ptr<FaceDetector> detector;
    CameraAccessSetting access;
};

LiveCaptureBackend::LiveCaptureBackend(std::string source, std::shared_ptr<FaceDetector> detector)
    : state_(std::make_shared<State>()) {
    state_->source = std::move(source);
    state_->detector = std::move(detector);
}

LiveCaptureBackend::~LiveCaptureBackend() = default;

void LiveCaptureBackend::setAuthorization(AVAuthorizationStatus status, bool grantsWhenAsked) {
    state_->access.set(status, grantsWhenAsked);
}

// FIXME: opening OpenCV sources is not written yet.
bool LiveCaptureBackend::isAvailable() const { return false; }

std::vector<CaptureDeviceDescription> LiveCaptureBackend::devices() {
    std::lock_guard lock(state_->mutex);
    return {
        {state_->source + "#front", "Live camera " + state_->source, AVCaptureDevicePosition::front, false},
        {state_->source + "#back", "Live camera " + state_->source, AVCaptureDevicePosition::back, false},
    };
}

AVAuthorizationStatus LiveCaptureBackend::authorizationStatus() { return state_->access.status(); }

bool LiveCaptureBackend::answerAccessRequest() { return state_->access.answerRequest(); }

foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error> LiveCaptureBackend::openStream(
    const std::string&) {
    return foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error>::failure(
        captureError(AVError::deviceNotConnected, "The camera cannot be opened"));
}

std::optional<foundation::Error> LiveCaptureBackend::lockForConfiguration(const std::string&) { return std::nullopt; }

std::optional<foundation::Error> LiveCaptureBackend::setTorch(const std::string&, AVCaptureTorchMode mode, float) {
    if (mode == AVCaptureTorchMode::off) return std::nullopt;
    return captureError(AVError::torchLevelUnavailable, "The camera has no torch");
}

}  // namespace avfoundation
