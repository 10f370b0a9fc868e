#include "Face/LMFrCameraFace.h"

#include <atomic>

#include "Core/GlobalMethods.h"
#include "avfoundation/AVCaptureDevice.h"
#include "avfoundation/AVCaptureDeviceInput.h"
#include "foundation/DispatchQueue.h"
#include "uikit/UIClassRegistry.h"

namespace kavori {

namespace {
std::atomic<bool> front{true};
}

bool useFrontCamera() { return front.load(); }
void setUseFrontCamera(bool f) { front = f; }

void LMFrCameraFace::startCamera(CameraCompletion completion) {
    completion_ = std::move(completion);
    if (captureSession->isRunning()) return;
    using namespace avfoundation;
    if (AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo) != AVAuthorizationStatus::authorized) {
        auto c = completion_;
        foundation::DispatchQueue::main()->async([c] {
            c(GlobalMethods::shared().getNSError("User denied camera permission", KavoriParams::Error::cameraPermissionDenied),
              std::nullopt);
        });
        return;
    }
    captureSession = AVCaptureSession::make();
    for (const auto& d : AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)) {
        if (d->position() == (useFrontCamera() ? AVCaptureDevicePosition::front : AVCaptureDevicePosition::back)) {
            auto input = AVCaptureDeviceInput::deviceInputWithDevice(d);
            if (input.hasValue()) captureSession->addInput(input.value());
            break;
        }
    }
    captureSession->startRunning();
}

void LMFrCameraFace::capture(ManualCaptureCompletion completion) {
    completion(GlobalMethods::shared().getNSError("Face could not be detected", KavoriParams::Error::faceNotFound), false);
}

void LMFrCameraFace::stopCamera() {
    captureSession->stopRunning();
    for (const auto& i : captureSession->inputs()) captureSession->removeInput(i);
}

}  // namespace kavori

using kavori::LMFrCameraFace;
UIKIT_REGISTER_VIEW(LMFrCameraFace);
