/*
 * Runs the selfie screen from the host's call to the host's answer. start() checks its arguments,
 * wraps the completion and presents this screen or the tips screen; appearing starts the camera,
 * whose verdicts drive the capture button, the hint and the ring. A saved picture arrives in
 * captureResult(), which reports it at once or starts a liveness exchange, with a face match when
 * asked for, whose replies merge() joins to finalResult. Answers after presentation go through
 * flow(), and a close may reach the host before a running exchange ends.
 */
#include "Face/LMFaceViewController.h"

#include <cstdio>

#include "Core/FrameworkScene.h"
#include "Core/GlobalMethods.h"
#include "Core/KavoriConstants.h"
#include "Face/FaceAnalytics.h"
#include "Face/FaceCaptureReport.h"
#include "Face/FaceFeedback.h"
#include "Face/LivenessExchange.h"
#include "Face/LMFaceInstructionsViewController.h"
#include "Face/LMFrCameraFace.h"
#include "Network/LMMixpanelManager.h"
#include "Network/LMNetworkHelper.h"
#include "UI/LMFaceDescriptionLabel.h"
#include "UI/PortholeView.h"
#include "avfoundation/AVCaptureDeviceInput.h"
#include "avfoundation/AVCaptureSession.h"
#include "uikit/ToastView.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UIButton.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIDevice.h"
#include "uikit/UIImageContentsOfFile.h"
#include "uikit/UILabel.h"
#include "uikit/UIVisualEffectView.h"

namespace kavori {

namespace {

void send(const FaceAnalytics::Event& event) { LMMixpanelManager::track(event.name, event.properties); }

}  // namespace

// The strings must match the storyboard's outlet and selector names, not the member names. Each
// action holds a plain this, so it may run only while the screen lives.
LMFaceViewController::LMFaceViewController() {
    registerOutlet("activityBackground", activityBackground);
    registerOutlet("activityView", activityView);
    registerOutlet("lmfrCamera", lmfrCamera);
    registerOutlet("titleLabel", titleLabel);
    registerOutlet("captureButton", captureButton);
    registerOutlet("descriptionLabel", descriptionLabel);
    registerOutlet("processingLabel", processingLabel);
    registerOutlet("activityIndicator", activityIndicator);
    registerOutlet("cameraSwitchButton", cameraSwitchButton);
    registerOutlet("centerView", centerView);
    registerAction("captureTappedWithSender:", [this](const Sender&) { captureTapped(); });
    registerAction("switchCameraTapped:", [this](const Sender&) { switchCameraTapped(); });
    registerAction("closeTapped:", [this](const Sender&) { closeTapped(); });
}

LMFaceViewController::~LMFaceViewController() = default;

// shared_from_this() throws when no shared_ptr owns the object, so self() must not be called from
// the constructor or the destructor.
std::shared_ptr<LMFaceViewController> LMFaceViewController::self() {
    return std::static_pointer_cast<LMFaceViewController>(shared_from_this());
}

// Entry.

void LMFaceViewController::start(const std::shared_ptr<uikit::UIViewController>& host,
                                 std::shared_ptr<LMFaceConfig> config, HostCompletionHandler completion) {
    uikit::assertMainThread("LMFaceViewController::start");
    // A missing completion becomes one that does nothing, so no later call has to test it.
    if (!completion) completion = [](auto, auto, auto) {};
    if (!config) config = std::make_shared<LMFaceConfig>();
    if (!KavoriSDK::isInitialized()) {
        completion(GlobalMethods::shared().getNSError("", KavoriParams::Error::sdkNotInitialized), std::nullopt, host);
        return;
    }
    if (!host) {
        // Nothing to present from: a host's mistake, told rather than crashed on.
        completion(GlobalMethods::shared().getNSError("No view controller to present the face flow from",
                                                      KavoriParams::Error::unknownError),
                   std::nullopt, nullptr);
        return;
    }
    // Holds completion by reference: the calls below use the wrapped handler, although it is
    // wrapped only after this lambda is made. It must not be called once the handler has been
    // moved into a screen.
    const auto cannotPresent = [&](const foundation::Error& error) {
        completion(GlobalMethods::shared().getNSError(error.localizedDescription(), KavoriParams::Error::unknownError),
                   std::nullopt, host);
    };
    // Wrapped only after the early refusals, which call the host's own handler directly. From here
    // on the handler carries the state of the flow, such as whether the host has heard its end.
    completion = FlowCompletion(std::move(completion));
    if (!config->showInstructionsPage) {
        auto made = instantiateFrameworkScene<LMFaceViewController>("LMFaceViewController");
        if (!made.hasValue()) return cannotPresent(made.error());
        auto screen = made.value();
        screen->lmFaceConfig = config;
        // useFrontCamera and the screen's own flag must agree from the start, as switchCamera()
        // later changes the two together.
        useFrontCamera = !config->shouldUseBackCamera;
        screen->isFrontCamera = !config->shouldUseBackCamera;
        screen->completionHandler = std::move(completion);
        host->present(screen, true);
        return;
    }
    // No camera flag is set on this path: the tips screen sets both when its button is tapped,
    // from the configuration as it is then.
    auto made = instantiateFrameworkScene<LMFaceInstructionsViewController>("LMFaceInstructionsViewController");
    if (!made.hasValue()) return cannotPresent(made.error());
    auto instructions = made.value();
    instructions->lmFaceConfig = config;
    instructions->completionHandler = std::move(completion);
    host->present(instructions, true);
}

// Life cycle.

void LMFaceViewController::viewDidLoad() {
    PortraitScreen::viewDidLoad();
    if (auto box = activityView.lock()) {
        box->layer()->cornerRadius = 5;
        // isProcessing() reads a visible box as a running exchange, so a box left showing here
        // would make isFaceDetected() drop its verdicts.
        box->setHidden(true);
    }
    if (auto backdrop = activityBackground.lock()) backdrop->setHidden(true);
    if (uikit::UIDevice::current().userInterfaceIdiom() != uikit::UIUserInterfaceIdiom::pad) {
        if (auto spinner = activityIndicator.lock()) spinner->setTransform(uikit::CGAffineTransform::makeScale(0.8, 0.8));
    }
}

void LMFaceViewController::viewWillAppear(bool animated) {
    PortraitScreen::viewWillAppear(animated);
    if (auto title = titleLabel.lock()) {
        title->setText(GlobalMethods::shared().getLocalizedString("faceCaptureTitle", getTitleText()));
    }
    auto camera = lmfrCamera.lock();
    if (camera) {
        // The receiver and the options are set before startCamera() below, so the first callbacks
        // already find them.
        camera->faceVc = self();
        camera->shouldReturnFullImageUrl = lmFaceConfig->shouldReturnFullImageUri;
    }
    setAreaOfInterest();
    if (camera) {
        // On for both liveness modes, not only for textureLiveness.
        camera->isTextureLiveness = lmFaceConfig->livenessMode != KavoriParams::LivenessMode::none;
        if (lmFaceConfig->optimizeLivenessCall) camera->isLivenessCropsNeeded = true;
    }
    if (!lmFaceConfig->shouldShowCameraSwitch) {
        if (auto button = cameraSwitchButton.lock()) {
            // The button stays in place but is disabled, so a tap on it does not reach
            // switchCamera().
            button->setTintColor(graphics::UIColor::white());
            button->setEnabled(false);
        }
    }
    if (camera) {
        // Must come before startCamera(), whose callback may tell an error through cameraError_;
        // rearming later could come after a refusal of this very start.
        cameraError_.rearm();
        // The weak pointer keeps the callback from holding the screen alive, and a report that
        // comes after the screen is gone is dropped.
        std::weak_ptr<LMFaceViewController> weak = self();
        camera->startCamera([weak](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> report) {
            if (auto screen = weak.lock()) screen->captureResult(error, report);
        });
    }
    // A first hint for the time before any verdict; isFaceDetected() replaces it.
    if (auto label = descriptionLabel.lock()) {
        label->setText(GlobalMethods::shared().getLocalizedString("faceCaptureFaceNotFound", getPlaceFaceInCircleText()));
    }
    callMPLaunch();
}

void LMFaceViewController::viewWillLayoutSubviews() {
    PortraitScreen::viewWillLayoutSubviews();
    if (auto camera = lmfrCamera.lock()) {
        camera->deviceOrientationChanged();
        // Half the width makes a square view round. It is set again on each layout pass because
        // the frame may have changed, for example from 300 to 240 points, which needs a radius of
        // 120 instead of 150.
        camera->layer()->cornerRadius = camera->frame().width() / 2;
    }
}

void LMFaceViewController::viewDidLayoutSubviews() {
    PortraitScreen::viewDidLayoutSubviews();
    if (auto camera = lmfrCamera.lock()) camera->deviceOrientationChanged();
    // The area is worked out from the porthole's frame, so the value set in viewWillAppear() may
    // be out of date once layout has run.
    setAreaOfInterest();
}

void LMFaceViewController::viewWillDisappear(bool animated) {
    PortraitScreen::viewWillDisappear(animated);
    // closeTapped() also stops the camera, so stopCamera() can run twice for one close and must
    // allow for that.
    stopCamera();
}

// Texts and feedback.

std::string LMFaceViewController::getTitleText() const {
    return FaceFeedback::titleText(lmFaceConfig->shouldUseBackCamera, lmFaceConfig->shouldShowCameraSwitch);
}

std::string LMFaceViewController::getPlaceFaceInCircleText() const { return FaceFeedback::placeFaceText(isFrontCamera); }

std::string LMFaceViewController::getMoveFartherText() const { return FaceFeedback::moveFartherText(isFrontCamera); }

void LMFaceViewController::setRingColor(const graphics::UIColor& color) {
    if (auto porthole = centerView.lock()) {
        porthole->strokeColor = color;
        porthole->setNeedsDisplay();
    }
}

void LMFaceViewController::setAreaOfInterest() {
    auto porthole = centerView.lock();
    auto camera = lmfrCamera.lock();
    // With either view missing, the camera keeps the area it had.
    if (!porthole || !camera) return;
    camera->areaOfInterest = FaceFeedback::areaOfInterest(porthole->frame(), porthole->inset);
}

// The visible box is itself the state; there is no separate flag. Hiding or showing it elsewhere
// would change which verdicts are used, and without a box the answer is false.
bool LMFaceViewController::isProcessing() const {
    auto box = activityView.lock();
    return box && !box->isHidden();
}

void LMFaceViewController::isFaceDetected(bool faceDetected, bool isFaceTooBig, bool isCorrectOrientation) {
    // Verdicts are dropped while an exchange runs, so the button, the hint and the ring keep their
    // state under the activity box.
    if (isProcessing()) return;
    const auto verdict = FaceFeedback::forDetection(faceDetected, isFaceTooBig, isCorrectOrientation);
    if (auto button = captureButton.lock()) button->setEnabled(verdict.captureEnabled);
    std::string fallback;
    // Two of the fallbacks depend on the camera in use, so they are read at each verdict and
    // follow a camera switch at once.
    switch (verdict.guidance) {
    case FaceFeedback::Guidance::faceFound: fallback = captureNow; break;
    case FaceFeedback::Guidance::moveAway: fallback = getMoveFartherText(); break;
    case FaceFeedback::Guidance::faceNotFound: fallback = getPlaceFaceInCircleText(); break;
    case FaceFeedback::Guidance::wrongOrientation: fallback = fixOrientation; break;
    }
    if (auto label = descriptionLabel.lock()) {
        label->setText(GlobalMethods::shared().getLocalizedString(FaceFeedback::key(verdict.guidance), fallback));
    }
    setRingColor(verdict.rim == FaceFeedback::Rim::good ? jadeGreen : failureRed);
}

// Actions.

void LMFaceViewController::captureTapped() {
    auto camera = lmfrCamera.lock();
    if (!camera) return;
    std::weak_ptr<LMFaceViewController> weak = self();
    camera->capture([weak](std::optional<foundation::Error>, bool success) {
        auto screen = weak.lock();
        // Success needs nothing here, because the saved picture arrives through the callback given
        // to startCamera(). A failure shows a toast only: the host is not told and the user may
        // try again.
        if (!screen || success) return;
        uikit::ToastView::show(screen->view(),
                               GlobalMethods::shared().getLocalizedString("faceCapturefaceNotFoundToast",
                                                                          screen->faceNotFoundToast),
                               2.0);
    });
}

void LMFaceViewController::switchCameraTapped() { switchCamera(); }

// Gives the first video device at that position, or null when there is none, in which case
// switchCamera() leaves the session alone.
avfoundation::AVCaptureDeviceRef LMFaceViewController::cameraWithPosition(avfoundation::AVCaptureDevicePosition position) {
    for (const auto& device : avfoundation::AVCaptureDevice::devicesWithMediaType(avfoundation::AVMediaTypeVideo)) {
        if (device->position() == position) return device;
    }
    return nullptr;
}

void LMFaceViewController::switchCamera() {
    auto button = cameraSwitchButton.lock();
    // Each way out of switchCamera() has to call this, or the button stays disabled after the
    // attempt.
    const auto restoreButton = [&button] {
        if (button) button->setEnabled(true);
    };
    if (button) button->setEnabled(false);
    auto camera = lmfrCamera.lock();
    auto session = camera ? camera->captureSession : nullptr;
    // Without a camera or a session the list is empty, so front() is never called on it. The first
    // input is taken to be the camera; an input of another kind fails the cast and counts as no
    // camera.
    const auto inputs = session ? session->inputs() : std::vector<std::shared_ptr<avfoundation::AVCaptureInput>>{};
    auto current = inputs.empty() ? nullptr : std::dynamic_pointer_cast<avfoundation::AVCaptureDeviceInput>(inputs.front());
    // No camera in the session (access refused): nothing to switch from.
    if (!current) return restoreButton();

    // A position other than back, an unspecified one included, leads to the back camera next.
    const bool wasBack = current->device()->position() == avfoundation::AVCaptureDevicePosition::back;
    auto blur = uikit::UIVisualEffectView::make(uikit::UIBlurEffectStyle::light, camera->bounds());
    camera->addSubview(blur);

    const auto wanted = wasBack ? avfoundation::AVCaptureDevicePosition::front : avfoundation::AVCaptureDevicePosition::back;
    if (auto other = cameraWithPosition(wanted)) {
        // The new input is made before the old one leaves, so a failure keeps the
        // session's camera.
        auto input = avfoundation::AVCaptureDeviceInput::deviceInputWithDevice(other);
        if (!input.hasValue()) {
            std::printf("error: %s\n", input.error().localizedDescription().c_str());
        } else {
            // The old camera has to leave before canAddInput() is asked, since a capture session
            // can refuse a second camera beside the first.
            session->removeInput(current);
            if (session->canAddInput(input.value())) {
                session->addInput(input.value());
                // The flags change only once the new input is in, so a failed switch keeps the
                // texts in step with the camera. Coming from the back camera, wasBack is true and
                // both flags become true.
                isFrontCamera = wasBack;
                useFrontCamera = wasBack;
                // Starts afresh for the new camera with no face, a disabled button and the placing
                // hint. It runs after the flags change because the hint's wording depends on
                // isFrontCamera.
                isFaceDetected(false, false, true);
            } else {
                // Puts the old camera back, so the session is not left without one.
                session->addInput(current);
            }
        }
    }
    blur->removeFromSuperview();
    restoreButton();
}

void LMFaceViewController::closeTapped() {
    stopCamera();
    callMPDismissed();
    // Set only when the tips screen opened this one; it tells whether one screen or two have to
    // go.
    if (instructionsVC.lock()) {
        // The screen below the instructions screen dismisses both together.
        if (auto presenter = presentingViewController()) {
            // Dismissing from a screen removes what was presented above it, so the call goes to
            // the one below the tips screen. Without such a screen, the tips screen dismisses just
            // this one.
            if (auto below = presenter->presentingViewController()) below->dismiss(true);
            else presenter->dismiss(true);
        }
    } else {
        dismiss(true);
    }
    // finalResult goes along with the cancellation: it is empty before a capture, but holds the
    // saved paths when the user closes during an exchange. Ending the flow here is what makes
    // captureResult() discard a picture that comes later.
    flow().end(GlobalMethods::shared().getNSError("", KavoriParams::Error::userCancelled), finalResult, self());
}

void LMFaceViewController::stopCamera() {
    if (auto camera = lmfrCamera.lock()) camera->stopCamera();
}

// Capture result and the liveness exchange.

FlowCompletion LMFaceViewController::flow() { return FlowCompletion::in(completionHandler); }

void LMFaceViewController::report(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result) {
    // flow() takes its FlowCompletion from completionHandler on each call and this class keeps
    // none, so replacing that handler in mid-flow would change where later answers go.
    flow().tell(std::move(error), std::move(result), self());
}

void LMFaceViewController::captureResult(const std::optional<foundation::Error>& error,
                                         const std::optional<foundation::Dictionary>& report) {
    // The error decides first, so a report that comes with it is not read as a capture and
    // finalResult stays unchanged.
    if (error) {
        callMPCaptureFinish(error, report);
        // The load and the appearance each start the camera: one refusal reaches the host.
        cameraError_.tell(flow(), error, report, self());
        return;
    }
    auto capture = FaceCaptureReport::read(report);
    if (!capture) {
        // The camera named no error but gave no usable path either, so the host gets unknownError
        // with an empty message.
        const auto failure = GlobalMethods::shared().getNSError("", KavoriParams::Error::unknownError);
        callMPCaptureFinish(failure, std::nullopt);
        this->report(failure, std::nullopt);
        return;
    }
    // Asked only after the report has been read, because the paths are needed to discard the
    // files.
    if (flow().hasHeardEnd()) {
        // A still that was under way when the user closed: it is never delivered, so
        // its files go and no exchange starts for a flow the host has left.
        callMPCaptureFinish(std::nullopt, capture->result);
        auto undelivered = std::optional<foundation::Dictionary>(capture->result);
        flow().discardUndelivered(undelivered);
        return;
    }
    // Both members are set before the exchange starts: the requests read selfieUrl, merge() builds
    // on finalResult, and a close in between hands finalResult to the host.
    selfieUrl = capture->selfiePath;
    finalResult = capture->result;
    callMPCaptureFinish(std::nullopt, finalResult);
    if (lmFaceConfig->livenessMode == KavoriParams::LivenessMode::none) {
        // With no liveness mode the saved paths are the whole answer, and no request is made.
        this->report(std::nullopt, finalResult);
        return;
    }
    // Both liveness modes take this path; nothing here presents the gesture screen.
    doActivityIndicatorStuff(*report);
}

void LMFaceViewController::showActivity(bool shouldShow) {
    auto backdrop = activityBackground.lock();
    auto box = activityView.lock();
    if (backdrop) backdrop->setHidden(!shouldShow);
    if (box) box->setHidden(!shouldShow);
    if (!shouldShow) return;
    if (auto label = processingLabel.lock()) {
        label->setText(GlobalMethods::shared().getLocalizedString("faceCaptureActivity", activityText));
    }
    // The backdrop is raised first and the box second, so the box ends on top; in the other order
    // the backdrop would cover it.
    if (backdrop) view()->bringSubviewToFront(backdrop);
    if (box) view()->bringSubviewToFront(box);
}

// The selfie path goes unused: the helper is given the camera's whole report and takes what it
// needs from that.
void LMFaceViewController::makeTextureLivenessCall(const std::string& /*selfieUrl*/, const foundation::Dictionary& input,
                                                   NetworkCompletion completion) {
    const auto& config = *lmFaceConfig;
    // The address and the helper method hang on the same option, so a change to one choice must be
    // made in the other as well.
    const std::string url = KavoriConstants::shared().getLivenessURL(config.optimizeLivenessCall);
    auto& helper = LMNetworkHelper::shared();
    if (config.optimizeLivenessCall) {
        // The negated flag is true when the picture came from the back camera. It is read at the
        // time of the call, so it follows a camera switch made before the capture.
        helper.makeLivenessCropsCall(url, input, config.clientID, config.livenessParameters, config.livenessHeaders,
                                     !isFrontCamera, std::move(completion));
    } else {
        helper.makeLivenessCall(url, input, config.clientID, config.livenessParameters, config.livenessHeaders,
                                !isFrontCamera, std::move(completion));
    }
}

void LMFaceViewController::doActivityIndicatorStuff(const foundation::Dictionary& report) {
    // Shown before the requests go out, so isProcessing() already holds and later verdicts cannot
    // enable the capture button again.
    showActivity(true);
    auto exchange = LivenessExchange::make();
    makeTextureLivenessCall(selfieUrl, report, exchange->livenessCompletion());

    // The match needs both the switch and a document path, and is asked for without waiting for
    // the liveness reply.
    if (shouldMakeFaceMatchCall && documentForFaceMatch) {
        // Nothing for a path that cannot be read as an image file: the match is skipped.
        auto document = uikit::UIImageContentsOfFile(*documentForFaceMatch);
        auto selfie = uikit::UIImageContentsOfFile(selfieUrl);
        // The match completion is taken from the exchange only when both images load, so a skipped
        // match leaves no completion that nobody will call.
        if (document && selfie) LMNetworkHelper::shared().makeFaceMatchCall(document, selfie, exchange->faceMatchCompletion());
    }

    std::weak_ptr<LMFaceViewController> weak = self();
    // The callback holds the exchange itself, so the replies are still there to merge, but the
    // screen only weakly: if it is gone by then, nothing is merged or reported.
    exchange->notify([weak, exchange] {
        if (auto screen = weak.lock()) screen->merge(*exchange);
    });
}

void LMFaceViewController::merge(const LivenessExchange& exchange) {
    // The merge starts from the capture's paths, or from an empty dictionary without them, and
    // works on a copy that then replaces finalResult.
    foundation::Dictionary result = finalResult.value_or(foundation::Dictionary{});
    auto outcome = exchange.merge(result);
    finalResult = result;
    // The event has its own error, reply and time in the outcome, apart from outcome.error, which
    // is what the host is told.
    callMPLivenessFinish(outcome.eventError, outcome.eventReply, outcome.eventTime);
    // A liveness failure delivers no paths: the selfie and the full image go, unless the
    // host already has them (from a close while the requests ran).
    if (!outcome.livenessSucceeded) flow().discardUndelivered(finalResult);
    // A failed liveness call gives the host an error and no dictionary. After a success the
    // dictionary goes out together with outcome.error, whatever that holds.
    report(outcome.error, outcome.livenessSucceeded ? finalResult : std::nullopt);
}

// Analytics.

void LMFaceViewController::callMPLaunch() { send(FaceAnalytics::launched(*lmFaceConfig)); }

void LMFaceViewController::callMPDismissed() { send(FaceAnalytics::dismissed(*lmFaceConfig)); }

void LMFaceViewController::callMPCaptureFinish(const std::optional<foundation::Error>& error,
                                               const std::optional<foundation::Dictionary>& result) {
    // With neither an error nor a result the builder gives no event, and nothing is sent.
    if (auto event = FaceAnalytics::captureFinished(*lmFaceConfig, error, result)) send(*event);
}

void LMFaceViewController::callMPLivenessFinish(const std::optional<foundation::Error>& error,
                                                const std::optional<foundation::Dictionary>& reply,
                                                const std::optional<std::string>& timeTaken) {
    if (auto event = FaceAnalytics::livenessFinished(*lmFaceConfig, error, reply, timeTaken)) send(*event);
}

}  // namespace kavori

using kavori::LMFaceViewController;
// The using-declaration above lets the macro take the class name without its namespace.
UIKIT_REGISTER_VIEW_CONTROLLER(LMFaceViewController);
