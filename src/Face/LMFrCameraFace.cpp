/*
 * Drives the face camera through a few shared values: onPause and hideFaceBox decide whether a
 * capture or time-out may act, and the face box's frame says whether there is a face, a zero frame
 * meaning none. startCamera sets these up, pauseFR closes the gate, and resetFaceDetection opens
 * it again and rearms the timer. Verdicts pass through the orientation gate on their way to the
 * screen. Screen brightness is saved before it is raised and put back on stop or when the app goes
 * inactive.
 */
#include "Face/LMFrCameraFace.h"

#include <cstdio>

#include "Core/CameraViewSupport.h"
#include "Core/GlobalMethods.h"
#include "uikit/UIApplication.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIScreen.h"

namespace kavori {

namespace {

using cameraview::weakOf;

}  // namespace

LMFrCameraFace::LMFrCameraFace() = default;
LMFrCameraFace::LMFrCameraFace(graphics::CGRect frame) : LMFrCameraParent(frame) {}

// Timer and notification callbacks hold the view weakly, so they don't keep it alive; they are
// withdrawn here so that none stays registered after it.
LMFrCameraFace::~LMFrCameraFace() {
    invalidateTimer();
    removeObservers(orientationObservers_);
    removeObservers(appStateObservers_);
}

bool LMFrCameraFace::initWithCoder(const uikit::NSCoder& coder) {
    faceVc.reset();
    return LMFrCameraParent::initWithCoder(coder);
}

void LMFrCameraFace::startCamera(CameraCompletion completion) {
    faceFrameBorderColor = graphics::UIColor::clear();
    completionHandler = std::move(completion);
    hideFaceBox = false;
    resetCaptureState();
    setupOverlay();
    // A restart with the session already running skips the permission check and only resets the
    // view's state.
    if (!captureSession->isRunning()) checkCameraPermission();
    setupOverlay();
    // Holds captures and time-outs off during the rest of the setup; resetFaceDetection below
    // lifts the pause.
    pauseFR();
    // One observer however many starts.
    if (orientationObservers_.empty()) {
        orientationObservers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            uikit::UIDeviceOrientationDidChangeNotification, [weak = weakOf(*this)](const foundation::Notification& n) {
                if (auto self = weak.lock()) self->deviceOrientationChanged(&n);
            }));
    }
    // The notification comes only on a change, so the orientation at the start is taken here.
    deviceOrientationChanged();
    // Must come before raiseBrightness, or the saved value would be our own 1.0.
    saveBrightness();
    resetFaceDetection();
    onPause = false;
    if (isFullBrightnessOn) raiseBrightness();
    const auto& screen = uikit::UIScreen::main();
    // An 1136-pixel phone gets 65, a 1334-pixel phone or a pad 55.
    MaximumFaceFramePercentage =
        isSmallPhone(uikit::UIDevice::current().userInterfaceIdiom(), screen.nativeBounds().height()) ? 65 : 55;
}

void LMFrCameraFace::resetCaptureState() {
    localImagePaths_.clear();
    if (faceFrameView) faceFrameView->setFrame(graphics::CGRectZero);
}

void LMFrCameraFace::setupOverlay() {
    auto box = uikit::UIView::make(graphics::CGRectZero);
    box->layer()->borderColor = faceFrameBorderColor;
    box->layer()->borderWidth =
        uikit::UIDevice::current().userInterfaceIdiom() == uikit::UIUserInterfaceIdiom::pad ? 4 : 2;
    installFaceFrameView(box);
    originXOffset = 0;
    originYOffset = 0;
}

void LMFrCameraFace::cameraDidStart() {
    // Clears earlier registrations first, so a repeated start doesn't run each handler twice.
    removeObservers(appStateObservers_);
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto weak = weakOf(*this);
    for (const char* name : {uikit::UIApplicationWillResignActiveNotification, uikit::UIApplicationWillTerminateNotification}) {
        appStateObservers_.push_back(center.addObserver(name, [weak](const foundation::Notification&) {
            if (auto self = weak.lock()) self->appMovedToBackground();
        }));
    }
    appStateObservers_.push_back(
        center.addObserver(uikit::UIApplicationDidBecomeActiveNotification, [weak](const foundation::Notification&) {
            if (auto self = weak.lock()) self->appMovedToForeground();
        }));
}

// Empties the face box, so capture refuses until the box has a frame again, and starts a fresh
// time-out period.
void LMFrCameraFace::resetFaceDetection() {
    onPause = false;
    if (previewLayer) {
        if (auto connection = previewLayer->connection()) connection->setEnabled(true);
    }
    hideFaceBox = false;
    if (faceFrameView) faceFrameView->setFrame(graphics::CGRectZero);
    armTimeout();
}

void LMFrCameraFace::restartFaceDetection() {
    resetFaceDetection();
    onPause = false;
}

void LMFrCameraFace::resumeFR() {
    resetFaceDetection();
    onPause = false;
}

void LMFrCameraFace::pauseFR() {
    onPause = true;
    invalidateTimer();
    hideFaceBox = true;
}

// Pausing first cancels the timer, so no time-out can restart detection on a stopped camera.
void LMFrCameraFace::stopCamera() {
    pauseFR();
    restoreBrightness();
    removeObservers(orientationObservers_);
    removeObservers(appStateObservers_);
    LMFrCameraParent::stopCamera();
}

// Time-out.

void LMFrCameraFace::invalidateTimer() {
    if (timer) timer->invalidate();
}

void LMFrCameraFace::armTimeout() {
    invalidateTimer();
    // A time-out under one second means none. Since the old timer is already cancelled,
    // setTimeout(999) also ends a running one, while 2500 gives 2 seconds.
    if (timeout < 1) return;
    timer = foundation::RunLoop::main().scheduleTimer(
        foundation::seconds(static_cast<double>(timeout)), false, [weak = weakOf(*this)](foundation::Timer&) {
            if (auto self = weak.lock()) self->timerAction();
        });
}

void LMFrCameraFace::setTimeout(std::int64_t milliseconds) {
    timeout = timeoutSeconds(milliseconds);
    armTimeout();
}

void LMFrCameraFace::timerAction() {
    invalidateTimer();
    // While paused or capturing the timer lapses without being rearmed. Otherwise the reset below
    // schedules the next one, so the one-shot timer in effect repeats.
    if (hideFaceBox) return;
    resetFaceDetection();
    std::printf("Timeout error\n");
    std::fflush(stdout);
}

// Manual capture.

void LMFrCameraFace::capture(ManualCaptureCompletion completion) {
    // The completion is dropped without a call here, so a caller can't count on an answer to every
    // tap.
    if (onPause || hideFaceBox) return;
    if (faceFrameView && faceFrameView->frame() != graphics::CGRectZero) {
        faceFrame = faceFrameView->frame();
        // Set before the still is taken, so a second tap is ignored until detection is reset.
        hideFaceBox = true;
        captureStillImage(std::move(completion));
        return;
    }
    if (completion) {
        completion(GlobalMethods::shared().getNSError("Face could not be detected", KavoriParams::Error::faceNotFound),
                   false);
    }
}

// Orientation gate.

LMFrCameraFace::Verdict LMFrCameraFace::gatedVerdict(uikit::UIDeviceOrientation device, Verdict verdict) {
    switch (device) {
        case uikit::UIDeviceOrientation::landscapeLeft:
        case uikit::UIDeviceOrientation::landscapeRight:
        case uikit::UIDeviceOrientation::faceUp:
        case uikit::UIDeviceOrientation::faceDown:
            verdict.isCorrectOrientation = false;
            return verdict;
        default:
            return verdict;
    }
}

void LMFrCameraFace::faceDetectionResultIfNeeded(bool faceDetected, bool isFaceTooBig, bool isCorrectOrientation) {
    // The lock keeps the screen alive during the call; once it is gone, verdicts are dropped.
    const auto screen = faceVc.lock();
    if (!screen) return;
    const Verdict v = gatedVerdict(deviceOrientation, {faceDetected, isFaceTooBig, isCorrectOrientation});
    screen->isFaceDetected(v.faceDetected, v.isFaceTooBig, v.isCorrectOrientation);
}

bool LMFrCameraFace::isSmallPhone(uikit::UIUserInterfaceIdiom idiom, graphics::CGFloat nativeHeight) {
    return idiom == uikit::UIUserInterfaceIdiom::phone && (nativeHeight == 960 || nativeHeight == 1136);
}

// Brightness.

void LMFrCameraFace::saveBrightness() {
    // After a raise the screen reads 1.0, so a user's 0.4 saved earlier is kept through further
    // starts.
    if (!brightnessRaised_) oldScreenBrightness = uikit::UIScreen::main().brightness();
}

void LMFrCameraFace::raiseBrightness() {
    uikit::UIScreen::main().setBrightness(1.0);
    brightnessRaised_ = true;
}

void LMFrCameraFace::restoreBrightness() {
    uikit::UIScreen::main().setBrightness(oldScreenBrightness);
    brightnessRaised_ = false;
}

void LMFrCameraFace::enableDisableFullBrightness(bool shouldEnable) {
    isFullBrightnessOn = shouldEnable;
    if (shouldEnable) {
        saveBrightness();
        raiseBrightness();
        return;
    }
    // A saved 1.0 leaves the screen as it is.
    if (oldScreenBrightness != 1.0) restoreBrightness();
    brightnessRaised_ = false;
}

void LMFrCameraFace::appMovedToBackground() {
    if (isFullBrightnessOn) restoreBrightness();
}

// Raises again without saving, so the value saved before the app left the foreground is still the
// one restored later.
void LMFrCameraFace::appMovedToForeground() {
    if (isFullBrightnessOn) raiseBrightness();
}

void LMFrCameraFace::removeObservers(std::vector<foundation::ObserverToken>& tokens) {
    for (const auto& token : tokens) foundation::NotificationCenter::defaultCenter().removeObserver(token);
    // Emptying the list matters beyond tidiness: startCamera registers for orientation changes
    // only when its list is empty, so leftover tokens would leave a restarted camera without them.
    tokens.clear();
}

UIKIT_REGISTER_VIEW(LMFrCameraFace);

}  // namespace kavori
