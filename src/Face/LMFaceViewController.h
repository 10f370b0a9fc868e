#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/FlowCompletion.h"
#include "Core/KavoriSDK.h"
#include "avfoundation/AVCaptureDevice.h"
#include "Core/LMFaceConfig.h"
#include "Network/LMNetworkRequests.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "Face/LMFaceDetectionReceiver.h"
#include "UI/PortraitScreen.h"

namespace uikit {
class UIActivityIndicatorView;
class UIButton;
class UILabel;
class UIView;
}  // namespace uikit

namespace kavori {

class LivenessExchange;
class LMFaceDescriptionLabel;
class LMFaceInstructionsViewController;
class LMFrCameraFace;
class PortholeView;

// The face capture screen and the host's door into the face flow.
//
// The host calls start(); the screen shows the face camera cut to a circle inside a
// porthole, with a title, one line of guidance, a capture button, a camera switch, a
// close button and a processing overlay. Every detection result recolours the rim,
// rewrites the guidance and enables or disables the capture button; a tap captures a
// selfie, which comes back through the capture-result handler: with a liveness mode,
// the liveness request (and, when the class-level settings ask for it, a face match)
// runs under the processing overlay and the merged result goes to the host.
//
// The host's completion is called with this screen as its third argument; the screen
// stays presented after a result or a service error, and only the close button
// dismisses it. After the close nothing more reaches the host (FlowCompletion). Late
// camera and network callbacks hold the screen weakly.
//
// Made only from the storyboard "Preview" (scene "LMFaceViewController"). Main thread.
//
//   kavori::LMFaceViewController::start(hostScreen, config,
//       [](auto error, auto result, auto screen) { ... screen->dismiss(true); });
class LMFaceViewController : public PortraitScreen, public LMFaceDetectionReceiver {
public:
    LMFaceViewController();
    ~LMFaceViewController() override;

    std::string className() const override { return "LMFaceViewController"; }

    // The entry: error 6 at once when the SDK is not initialised; otherwise presents the
    // instructions screen or this screen from `host`, animated.
    static void start(const std::shared_ptr<uikit::UIViewController>& host, std::shared_ptr<LMFaceConfig> lmFaceConfig,
                      HostCompletionHandler completionHandler);

    // Class-level settings, read when a selfie has been captured: also match it against
    // the document image at this path.
    static inline bool shouldMakeFaceMatchCall = false;
    static inline std::optional<std::string> documentForFaceMatch;

    // Outlets.
    std::weak_ptr<uikit::UIView> activityBackground;
    std::weak_ptr<uikit::UIView> activityView;  // visible: the screen is processing
    std::weak_ptr<LMFrCameraFace> lmfrCamera;
    std::weak_ptr<uikit::UILabel> titleLabel;
    std::weak_ptr<uikit::UIButton> captureButton;
    std::weak_ptr<LMFaceDescriptionLabel> descriptionLabel;
    std::weak_ptr<uikit::UILabel> processingLabel;
    std::weak_ptr<uikit::UIActivityIndicatorView> activityIndicator;
    std::weak_ptr<uikit::UIButton> cameraSwitchButton;
    std::weak_ptr<PortholeView> centerView;

    bool isFrontCamera = true;
    std::shared_ptr<LMFaceConfig> lmFaceConfig = std::make_shared<LMFaceConfig>();
    // The instructions screen that presented this one, when there was one. Weak: it
    // presents this screen and so already holds it.
    std::weak_ptr<LMFaceInstructionsViewController> instructionsVC;
    HostCompletionHandler completionHandler = [](auto, auto, auto) {};
    std::optional<foundation::Dictionary> finalResult;
    std::string selfieUrl;
    std::string captureNow = "Capture Now";
    std::string fixOrientation = "Please hold the phone upright";
    std::string faceNotFoundToast = "Face not detected. Please try again";
    std::string activityText = "Processing";
    graphics::UIColor jadeGreen = graphics::UIColor(39 / 255.0, 174 / 255.0, 96 / 255.0, 1.0);
    graphics::UIColor failureRed = graphics::UIColor(235 / 255.0, 87 / 255.0, 87 / 255.0, 1.0);

    void setLMFaceConfig(std::shared_ptr<LMFaceConfig> config) { lmFaceConfig = std::move(config); }

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // Own operations.
    void setAreaOfInterest();
    void showActivity(bool shouldShow);
    // A detection result from the camera view; ignored while processing.
    void isFaceDetected(bool faceDetected, bool isFaceTooBig, bool isCorrectOrientation) override;
    void switchCamera();
    void stopCamera();
    // The exchange for one camera report.
    void doActivityIndicatorStuff(const foundation::Dictionary& report);
    void callMPLaunch();
    void callMPCaptureFinish(const std::optional<foundation::Error>& error,
                             const std::optional<foundation::Dictionary>& result);
    void callMPLivenessFinish(const std::optional<foundation::Error>& error,
                              const std::optional<foundation::Dictionary>& reply,
                              const std::optional<std::string>& timeTaken = std::nullopt);
    void callMPDismissed();

    std::string getTitleText() const;
    std::string getPlaceFaceInCircleText() const;
    std::string getMoveFartherText() const;
    void setRingColor(const graphics::UIColor& color);
    // The first video camera at `position`, for the switch.
    static avfoundation::AVCaptureDeviceRef cameraWithPosition(avfoundation::AVCaptureDevicePosition position);

    // Actions (selectors "captureTappedWithSender:", "switchCameraTapped:", "closeTapped:").
    void captureTapped();
    void switchCameraTapped();
    void closeTapped();

    // The liveness request (the crops call with optimizeLivenessCall) for a report.
    void makeTextureLivenessCall(const std::string& selfieUrl, const foundation::Dictionary& input,
                                 NetworkCompletion completionHandler);

    // The camera's report of a capture: the result for the host, then the exchange.
    void captureResult(const std::optional<foundation::Error>& error,
                       const std::optional<foundation::Dictionary>& report);

private:
    std::shared_ptr<LMFaceViewController> self();
    // The flow's completion, shared with the instructions screen.
    FlowCompletion flow();
    void report(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result);
    void merge(const LivenessExchange& exchange);
    bool isProcessing() const;

    // The camera's error of one appearance's start.
    FlowCompletion::Once cameraError_;
};

}  // namespace kavori
