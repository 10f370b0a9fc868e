#pragma once

// FIXME: a stand-in of the face camera view so the screens build before the camera
// views land; replaced by the real view on merge.

#include <functional>
#include <memory>
#include <optional>

#include "avfoundation/AVCaptureSession.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "uikit/UIView.h"

namespace kavori {

class LMFaceViewController;

bool useFrontCamera();
void setUseFrontCamera(bool front);

class LMFrCameraFace : public uikit::UIView {
public:
    using CameraCompletion = std::function<void(std::optional<foundation::Error>, std::optional<foundation::Dictionary>)>;
    using ManualCaptureCompletion = std::function<void(std::optional<foundation::Error>, bool)>;

    std::string className() const override { return "LMFrCameraFace"; }

    std::weak_ptr<LMFaceViewController> faceVc;
    bool shouldReturnFullImageUrl = false;
    bool isTextureLiveness = true;
    bool isLivenessCropsNeeded = false;
    graphics::CGRect areaOfInterest;
    avfoundation::AVCaptureSessionRef captureSession = avfoundation::AVCaptureSession::make();

    void startCamera(CameraCompletion completion);
    void capture(ManualCaptureCompletion completion);
    void deviceOrientationChanged() {}
    void stopCamera();

private:
    CameraCompletion completion_;
};

}  // namespace kavori
