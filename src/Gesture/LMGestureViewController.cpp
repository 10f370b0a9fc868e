/*
 * Runs the gesture screen as a chain of callbacks: each step starts a timer, ripple or request
 * whose end calls the next. restartGestures clears the attempt and leaves detection paused until a
 * timer lifts the pause; the camera view then calls askGesture for the first accepted face, and
 * afterwards gestureSucceeded or gestureFailed, while the countdown ring calls timerDidEnd.
 * Successes pass through doSuccessAction to nextGestureOrFinish, which asks again or goes on to
 * finishGestures and matchFaces; failures show a message and lead back to restartGestures. Three
 * pieces of state hold this together: pauseDetection with the camera's livenessInProgress gates
 * what the camera may report, attempt_ tells callbacks of a replaced attempt from current ones,
 * and finishing_ blocks restarts once matching begins.
 */
#include "Gesture/LMGestureViewController.h"

#include <algorithm>

#include "Core/FlowCompletion.h"
#include "Core/GlobalMethods.h"
#include "External/Tempiro.h"
#include "Gesture/HapticFeedback.h"
#include "Gesture/LMFrCameraGesture.h"
#include "Network/LMNetworkHelper.h"
#include "UI/RippleView.h"
#include "foundation/DispatchGroup.h"
#include "foundation/DispatchQueue.h"
#include "foundation/RandomSource.h"
#include "imageio/CGImageSource.h"
#include "uikit/UIApplication.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIImageNamed.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

namespace kavori {

UIKIT_REGISTER_VIEW_CONTROLLER(LMGestureViewController);

namespace {

// Delays in seconds. They add up: a wrong gesture 0.4 s into the countdown waits 1 s, shows its
// message for 3 s and then waits 1 s in the restart, so detection resumes about 5 s after the
// mistake.
constexpr double kRestartAfterSetback = 1.0;
constexpr double kRestartAfterBecomingActive = 3.0;
constexpr double kFailureDeferral = 1.0;
constexpr double kFailureDisplay = 3.0;
constexpr double kRippleDuration = 1.0;
constexpr double kRippleFade = 0.2;
// Must not exceed four: askGesture draws without repeats from four gestures and returns without
// asking when none is left, so an attempt needing a fifth would never finish.
constexpr int kGesturesPerAttempt = 3;

std::string text(const std::string& key, const std::string& defaultValue) {
    return GlobalMethods::shared().getLocalizedString(key, defaultValue);
}

// The selfie file decoded as an image; nothing when the path cannot be read as a file or
// does not decode.
graphics::UIImageRef readSelfie(const std::optional<std::string>& path) {
    if (!path || path->empty()) return nullptr;
    auto source = imageio::CGImageSource::createWithURL(*path);
    return source ? source->createImageAtIndex(0) : nullptr;
}

// Stops only the ring's ticking. Its elapsed time and shown count stay as they are until
// resetCountDown zeroes them.
void stopRing(Tempiro& ring) {
    if (auto timer = ring.timer.lock()) timer->invalidate();
}

}  // namespace

LMGestureViewController::LMGestureViewController() {
    // The strings are the names the storyboard scene connects by, so they have to change together
    // with the scene.
    registerOutlet("activityBackground", activityBackground);
    registerOutlet("activityView", activityView);
    registerOutlet("avatar", avatar);
    registerOutlet("helperTitle", helperTitle);
    registerOutlet("gestureTrack", gestureTrack);
    registerOutlet("countDownView", countDownView);
    registerOutlet("lmfrCamera", lmfrCamera);
    registerOutlet("processingLabel", processingLabel);
    registerAction("closeTapped:", [this](const Sender&) { closeTapped(); });
}

LMGestureViewController::~LMGestureViewController() {
    // The observer and timer callbacks hold the screen weakly and would do nothing after this
    // point; removing them here keeps dead registrations from piling up.
    if (becomeActiveObserver_.isValid()) foundation::NotificationCenter::defaultCenter().removeObserver(becomeActiveObserver_);
    for (const auto& timer : timers_) timer->invalidate();
}

// Needs the screen to be owned by a shared_ptr already, so it cannot be used in the constructor or
// the destructor. Callbacks that may outlive the screen take this instead of a strong pointer,
// which would keep the screen alive.
std::weak_ptr<LMGestureViewController> LMGestureViewController::weakSelf() {
    return std::static_pointer_cast<LMGestureViewController>(shared_from_this());
}

// Life cycle.

void LMGestureViewController::viewDidLoad() {
    PortraitScreen::viewDidLoad();
    auto self = std::static_pointer_cast<LMGestureViewController>(shared_from_this());
    // Through this delegate the ring reports the end of the countdown to timerDidEnd.
    if (auto ring = countDownView.lock()) ring->delegate = std::static_pointer_cast<TempiroDelegate>(self);
    std::weak_ptr<LMGestureViewController> weak = self;
    becomeActiveObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        uikit::UIApplicationDidBecomeActiveNotification, [weak](const foundation::Notification&) {
            if (auto screen = weak.lock()) screen->appDidBecomeActive();
        });
}

void LMGestureViewController::viewWillAppear(bool animated) {
    PortraitScreen::viewWillAppear(animated);
    auto& application = uikit::UIApplication::shared();
    // The host's setting is remembered before it is overridden, because viewWillDisappear puts
    // this value back. Saving it after the next line would always store true.
    isIdleTimerDisable = application.isIdleTimerDisabled();
    application.setIdleTimerDisabled(true);
    auto camera = lmfrCamera.lock();
    if (camera) camera->setClipsToBounds(true);
    // The camera starts when loaded; an appearance after a disappearance, which stopped
    // it, starts it again.
    if (camera && !finishing_ && !flow().hasHeardEnd() && !camera->captureSession->isRunning()) camera->startCamera();
    if (auto box = activityView.lock()) box->layer()->cornerRadius = 5.0;
    if (camera) {
        // Set on every appearance, before detection is unpaused: the camera view drops its reports
        // when it cannot reach a screen through this pointer.
        camera->gestureVC = weakSelf();
        // Each gesture's face image is kept in memory for the matches; the file the camera
        // saves of it is never the host's.
        camera->completionHandler = [weak = weakSelf()](std::optional<foundation::Error>,
                                                        std::optional<foundation::Dictionary> report) {
            if (auto screen = weak.lock()) screen->flow().discardUndelivered(report);
        };
    }
    if (auto ring = countDownView.lock()) ring->trailLineColor = trailGrey;
    if (auto box = activityView.lock()) box->setHidden(true);
    if (auto background = activityBackground.lock()) background->setHidden(true);
    // Every appearance begins a fresh attempt, except when matching has started or the flow has
    // ended, where restartGestures returns at once.
    restartGestures(kRestartAfterSetback);
}

void LMGestureViewController::viewWillLayoutSubviews() {
    PortraitScreen::viewWillLayoutSubviews();
    layoutCamera();
}

void LMGestureViewController::viewDidLayoutSubviews() {
    PortraitScreen::viewDidLayoutSubviews();
    // Constraint-placed views get their frames in the pass itself: refresh with them.
    layoutCamera();
    // The ring makes its count label once, with the bounds it has then; keep it centred.
    if (auto ring = countDownView.lock(); ring && !ring->isLabelHidden) ring->counterLabel()->setFrame(ring->bounds());
}

// Runs before and after the layout pass, since both the radius and the circle are derived from the
// camera's current size. For a camera of 300 by 300 points with offsets of 40, the corner radius
// is 150 and the area of interest is 220 by 220, starting at (40, 40).
void LMGestureViewController::layoutCamera() {
    auto camera = lmfrCamera.lock();
    if (!camera) return;
    camera->deviceOrientationChanged();
    camera->layer()->cornerRadius = camera->frame().size.width / 2;
    // The visible circle of the preview: the camera's bounds less the preview's inset.
    camera->areaOfInterest = camera->bounds().insetBy(camera->originXOffset, camera->originYOffset);
}

void LMGestureViewController::viewWillDisappear(bool animated) {
    PortraitScreen::viewWillDisappear(animated);
    if (auto camera = lmfrCamera.lock()) camera->stopCamera();
    uikit::UIApplication::shared().setIdleTimerDisabled(isIdleTimerDisable);
    // This covers the one-shot timers and ripples but not the ring, whose own timer is stopped
    // separately below; otherwise it could run out and report a failure on a screen that is gone.
    abandonPendingWork();
    if (auto ring = countDownView.lock()) stopRing(*ring);
}

// Actions.

void LMGestureViewController::appDidBecomeActive() { restartGestures(kRestartAfterBecomingActive); }

void LMGestureViewController::closeTapped() {
    auto camera = lmfrCamera.lock();
    if (camera) {
        camera->stopCamera();
        camera->livenessInProgress = false;
    }
    // The flow is over: nothing started before the close may run after it.
    abandonPendingWork();
    if (auto ring = countDownView.lock()) stopRing(*ring);
    pauseDetection = true;
    // Comes last, when the camera, timers and ring are already quiet. Face match answers may still
    // arrive later; the check of hasHeardEnd in matchFaces drops them.
    flow().end(GlobalMethods::shared().getNSError("", KavoriParams::Error::userCancelled), finalResult,
               std::static_pointer_cast<LMGestureViewController>(shared_from_this()));
}

void LMGestureViewController::timerDidEnd() { gestureFailed(FailureType::timeRanOut); }

// Opens both gates: pauseDetection holds back face presence, several faces and successes,
// livenessInProgress holds back the judging of angles. With hasProcessStarted false, the next
// accepted face makes the camera view call askGesture; a missing face restarts the attempt.
void LMGestureViewController::unPauseFaceDetection() {
    pauseDetection = false;
    if (auto camera = lmfrCamera.lock()) camera->livenessInProgress = true;
}

// These wrappers exist because scheduleOneShot takes a member function without arguments, so the
// kind of failure has to be fixed in the function itself.
void LMGestureViewController::doFailedActionWrongGesture() { doFailedAction(FailureType::wrongGesture); }
void LMGestureViewController::doFailedActionMultipleFaces() { doFailedAction(FailureType::multipleFacesDetected); }
void LMGestureViewController::doFailedInternal() { restartGestures(kRestartAfterSetback); }

void LMGestureViewController::vibratePhone(bool isSuccess) { HapticFeedback::vibratePhone(isSuccess); }

// Attempts.

void LMGestureViewController::restartGestures(double after) {
    // Once the gestures are done the matches decide; nothing restarts the attempt then.
    if (finishing_ || flow().hasHeardEnd()) return;
    // Has to come before scheduleOneShot below: it raises attempt_, and a timer scheduled earlier
    // would be invalidated and would carry the old number.
    abandonPendingWork();
    // Clearing comes before updateGestureTrack, which picks its picture by the number of performed
    // gestures, here 0. It also pauses detection, so while no face is in view the attempt restarts
    // about once per delay and not on every report.
    resetGestures();
    updateGestureTrack();
    // Lets the camera view ask for the first gesture again when it next accepts a face.
    hasProcessStarted = false;
    showInstruction(GestureTypes::lookStraight);
    resetCountDown(failureRed);
    scheduleOneShot(after, &LMGestureViewController::unPauseFaceDetection);
}

void LMGestureViewController::resetGestures() {
    gesturesPerformed.clear();
    facesCollected.clear();
    previousGesture.reset();
    gestureAsked.reset();
    pauseDetection = true;
    if (auto camera = lmfrCamera.lock()) camera->livenessInProgress = false;
}

void LMGestureViewController::askGesture(bool showRipple) {
    // Also keeps the loop below from running forever, since with all four gestures performed every
    // draw would be rejected.
    if (gesturesPerformed.size() >= 4) return;  // every gesture done: nothing left to draw
    GestureTypes drawn;
    do {
        // Relies on the four head gestures having the values 0 to 3 in GestureTypes. Draws that
        // were already performed are thrown away and repeated; with two performed, half of the
        // draws are rejected, so two draws are needed on average.
        drawn = static_cast<GestureTypes>(foundation::arc4random_uniform(4));
    } while (std::find(gesturesPerformed.begin(), gesturesPerformed.end(), drawn) != gesturesPerformed.end());

    showInstruction(drawn);
    gestureAsked = drawn;
    // The camera view compares against its own copies, so both are refreshed before judging
    // resumes. It tolerates previousGesture, so a head still turned from the last gesture does not
    // fail the new one.
    if (auto camera = lmfrCamera.lock()) {
        camera->gestureAsked = drawn;
        camera->previousGesture = previousGesture;
    }
    auto ring = countDownView.lock();
    // The first gesture of an attempt is asked without a ripple and counts down at once. Later
    // ones wait for the ripple to end, with detection still paused, so the animation takes nothing
    // from the user's ten seconds.
    if (!showRipple || !ring) {
        startCountdown();
        return;
    }
    const auto weak = weakSelf();
    const std::uint64_t attempt = attempt_;
    addRipple(ring, {0, 0, ring->frame().size.width, ring->frame().size.height}, graphics::UIColor::white(),
              kRippleGrowthFactor, kRippleDuration, kRippleFade, [weak, attempt] {
                  auto screen = weak.lock();
                  if (screen && screen->attempt_ == attempt) screen->startCountdown();
              });
}

void LMGestureViewController::startCountdown() {
    pauseDetection = false;
    if (auto camera = lmfrCamera.lock()) camera->livenessInProgress = true;
    // The reset must precede start, because it stops the ring's timer and zeroes the elapsed time
    // that gestureFailed reads.
    resetCountDown(jadeGreen);
    if (auto ring = countDownView.lock()) ring->start(timerValue, 1.0);
}

void LMGestureViewController::nextGestureOrFinish() {
    // doSuccessAction has already added the gesture just performed, so the count here is 1 or 2
    // when another gesture follows and 3 when the attempt is complete.
    if (gesturesPerformed.size() < kGesturesPerAttempt) {
        // Must happen before askGesture, which overwrites gestureAsked with the new draw.
        previousGesture = gestureAsked;
        resetCountDown(jadeGreen);
        updateGestureTrack();
        askGesture(true);
        return;
    }
    pauseDetection = true;
    if (auto camera = lmfrCamera.lock()) camera->livenessInProgress = false;
    finishGestures();
}

void LMGestureViewController::gestureSucceeded() {
    // A held pose matches again on each judged face; pausing on the first match makes it count
    // once.
    if (pauseDetection) return;
    // After a restart the camera still holds its last asked gesture; a match with it
    // is no success of this attempt.
    if (!gestureAsked || finishing_ || flow().hasHeardEnd()) return;
    pauseDetection = true;
    if (auto camera = lmfrCamera.lock()) {
        camera->livenessInProgress = false;
        // Taken at once, before the ripple, so that the picture shows the gesture itself. When no
        // face can be cropped the gesture still counts but facesCollected stays shorter, and
        // matchFaces then ends with an error.
        if (auto face = camera->currentFaceImage()) facesCollected.push_back(std::move(face));
    }
    const auto weak = weakSelf();
    doSuccessAction([weak] {
        if (auto screen = weak.lock()) screen->nextGestureOrFinish();
    });
}

void LMGestureViewController::doSuccessAction(std::function<void()> completion) {
    vibratePhone(true);
    if (gestureAsked) gesturesPerformed.push_back(*gestureAsked);
    // Stops the countdown, so time cannot run out while the success ripple plays.
    resetCountDown(graphics::UIColor::clear());
    showStraightAvatar();
    auto ring = countDownView.lock();
    // Without a ring there is no ripple to wait for, and the completion runs before this method
    // returns.
    if (!ring) {
        if (completion) completion();
        return;
    }
    const auto weak = weakSelf();
    const std::uint64_t attempt = attempt_;
    addRipple(ring, {0, 0, ring->frame().size.width, ring->frame().size.height}, rippleColor, kRippleGrowthFactor,
              kRippleDuration, kRippleFade, [weak, attempt, completion = std::move(completion)] {
                  auto screen = weak.lock();
                  // A restart, a close or a disappearance during the ripple raises attempt_, and
                  // the completion is then dropped.
                  if (screen && screen->attempt_ == attempt && completion) completion();
              });
}

// Does not test pauseDetection, because the camera view has already set it when it reports a wrong
// gesture; a test here would swallow that failure.
void LMGestureViewController::gestureFailed(FailureType failure) {
    if (finishing_ || flow().hasHeardEnd()) return;
    pauseDetection = true;
    if (auto camera = lmfrCamera.lock()) camera->livenessInProgress = false;
    const auto ring = countDownView.lock();
    // Read before doFailedAction, whose reset of the ring sets it to zero. Without a ring it
    // counts as 0, so such a failure is deferred.
    const double elapsed = ring ? ring->elapsedTime : 0.0;
    // A wrong gesture at 0.4 s is deferred, one at 1.0 s or later is shown immediately, and
    // running out of time is never deferred.
    if (failure != FailureType::timeRanOut && elapsed < 1.0) {
        // A failure in the first second is shown a second later; the ring keeps counting.
        scheduleOneShot(kFailureDeferral, failure == FailureType::wrongGesture
                                              ? &LMGestureViewController::doFailedActionWrongGesture
                                              : &LMGestureViewController::doFailedActionMultipleFaces);
        return;
    }
    doFailedAction(failure);
}

void LMGestureViewController::doFailedAction(FailureType failure) {
    vibratePhone(false);
    resetCountDown(failureRed);
    showFailureMessage(failure);
    // The attempt's gestures and faces stay in place while the message shows; the restart at the
    // end of this timer clears them. A restart from elsewhere, such as the app becoming active,
    // cancels the timer and takes over.
    scheduleOneShot(kFailureDisplay, &LMGestureViewController::doFailedInternal);
}

// Views.

std::shared_ptr<graphics::UIImage> LMGestureViewController::image(const std::string& name) const {
    return uikit::UIImageNamed(name, *KavoriSDK::frameworkBundle());
}

void LMGestureViewController::updateGestureTrack() {
    auto track = gestureTrack.lock();
    if (!track) return;
    // The callers come with 0, 1 or 2 performed gestures; after the third the screen goes to
    // matching without another update.
    if (auto picture = image("gestureTrack" + std::to_string(gesturesPerformed.size()))) track->setImage(picture);
}

// Leaves the ring stopped at zero in the given colour: green before a countdown, red for failures
// and restarts, clear while a success is shown. Starting it again is left to startCountdown.
void LMGestureViewController::resetCountDown(graphics::UIColor color) {
    auto ring = countDownView.lock();
    if (!ring) return;
    ring->setCurrentCounterValue(0);
    stopRing(*ring);
    ring->elapsedTime = 0;
    ring->setNeedsDisplay();
    ring->setNeedsLayout();
    ring->lineColor = color;
}

void LMGestureViewController::showInstruction(GestureTypes gesture) {
    struct Instruction {
        const char* key;
        // Points at the screen's own constant strings, which outlive this call, so nothing is
        // copied.
        const std::string* defaultText;
        const char* avatarName;
    };
    std::optional<Instruction> instruction;
    switch (gesture) {
    case GestureTypes::lookLeft: instruction = Instruction{"lookLeftText", &lookLeftText, "lookLeft"}; break;
    case GestureTypes::lookRight: instruction = Instruction{"lookRightText", &lookRightText, "lookRight"}; break;
    case GestureTypes::tiltLeft: instruction = Instruction{"tiltLeftText", &tiltLeftText, "tiltLeft"}; break;
    case GestureTypes::tiltRight: instruction = Instruction{"tiltRightText", &tiltRightText, "tiltRight"}; break;
    case GestureTypes::lookStraight:
        if (auto label = helperTitle.lock()) label->setText(text("placeFaceInCircle", placeFaceInCircle));
        showStraightAvatar();
        return;
    case GestureTypes::none:
        if (auto label = helperTitle.lock()) label->setText("");
        return;
    }
    // Reached without an instruction only for a value outside the enumeration, which a cast from
    // an integer can produce.
    if (!instruction) return;
    if (auto label = helperTitle.lock()) label->setText(text(instruction->key, *instruction->defaultText));
    auto view = avatar.lock();
    if (!view) return;
    const std::string name = instruction->avatarName;
    auto first = image(name + "-1");
    auto second = image(name + "-2");
    // A missing picture leaves the avatar as it was.
    if (first && second) view->setAnimatedImage({first, second}, 1.0);
}

void LMGestureViewController::showStraightAvatar() {
    auto view = avatar.lock();
    if (!view) return;
    if (auto picture = image("lookStraight")) {
        // The gesture instruction may still be animating its two pictures; it is stopped so that
        // the still picture shows. With the picture missing, the animation is left running.
        view->stopAnimating();
        view->setImage(picture);
    }
}

void LMGestureViewController::showFailureMessage(FailureType failure) {
    std::string message;
    // Shared by running out of time and the wrong gesture; only several faces replaces it.
    const char* avatarName = "sadGuy";
    switch (failure) {
    case FailureType::timeRanOut: message = text("timeRanOutText", timeRanOutText); break;
    case FailureType::wrongGesture: message = text("incorrectActionText", incorrectActionText); break;
    case FailureType::multipleFacesDetected:
        message = text("multipleFacesText", multipleFacesText);
        avatarName = "multipleFaces";
        break;
    }
    if (auto label = helperTitle.lock()) label->setText(message);
    auto view = avatar.lock();
    if (!view) return;
    if (auto picture = image(avatarName)) {
        view->stopAnimating();
        view->setImage(picture);
    }
}

void LMGestureViewController::showActivity(bool shouldShow) {
    auto box = activityView.lock();
    auto background = activityBackground.lock();
    if (box) box->setHidden(!shouldShow);
    if (background) background->setHidden(!shouldShow);
    if (!shouldShow) return;
    if (auto label = processingLabel.lock()) label->setText(text("activityText", activityText));
    const auto& root = view();
    // The order matters: the box is raised after the background and so ends up above it.
    if (background) root->bringSubviewToFront(background);
    if (box) root->bringSubviewToFront(box);
}

// Finishing.

void LMGestureViewController::finishGestures() {
    if (finishing_ || flow().hasHeardEnd()) return;
    abandonPendingWork();
    // Nothing sets this back, so one screen starts its matches at most once and no timer, failure
    // or return to the app can begin a new attempt afterwards.
    finishing_ = true;
    showActivity(true);
    // The selfie is read only now, so its file has to stay readable until the last gesture is
    // done.
    auto selfie = readSelfie(selfieUri);
    if (!selfie) {
        complete(GlobalMethods::shared().getNSError("The selfie to match the gestures against could not be read",
                                                    KavoriParams::Error::unknownError));
        return;
    }
    matchFaces(facesCollected, selfie);
}

void LMGestureViewController::matchFaces(const std::vector<graphics::UIImageRef>& faces,
                                         const graphics::UIImageRef& selfie) {
    // Each gesture's face must be matched; with one missing the check cannot be made.
    if (faces.size() < kGesturesPerAttempt ||
        std::any_of(faces.begin(), faces.begin() + kGesturesPerAttempt, [](const auto& f) { return !f; }) || !selfie) {
        complete(GlobalMethods::shared().getNSError("Face images of the gestures are missing",
                                                    KavoriParams::Error::unknownError));
        return;
    }
    // Shared by the three answers and the final notification, which keep it alive between them.
    // One answer that does not match turns match false for good; of several errors the last to
    // arrive is kept.
    struct Outcome {
        bool match = true;
        std::optional<foundation::Error> lastError;
    };
    auto outcome = std::make_shared<Outcome>();
    auto group = std::make_shared<foundation::DispatchGroup>();
    for (int i = 0; i < kGesturesPerAttempt; ++i) {
        // Entered before the request is sent, so that even an immediate answer finds its entry to
        // leave. The notification is registered after the loop and therefore waits for all three.
        group->enter();
        LMNetworkHelper::shared().makeFaceMatchCall(
            faces[i], selfie,
            [outcome, group](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result) {
                if (error) outcome->lastError = std::move(error);
                const foundation::Value* match = result ? foundation::find(*result, "match") : nullptr;
                // Only a string equal to "yes" counts. A missing entry, a value of another type or
                // "Yes" is a mismatch, so answers of yes, yes and no end in gestureFaceMismatch.
                const bool matched = result && !result->empty() && match && match->string() && *match->string() == "yes";
                outcome->match = outcome->match && matched;
                group->leave();
            });
    }
    const auto weak = weakSelf();
    group->notify(foundation::DispatchQueue::main(), [weak, outcome, group] {
        auto screen = weak.lock();
        // Closed meanwhile: the host has its answer, and the result stays as it was.
        if (!screen || screen->flow().hasHeardEnd()) return;
        // An error outranks a mismatch: a failed request also clears match, and without this order
        // it would be reported as a different face.
        if (outcome->lastError) {
            screen->complete(outcome->lastError);
        } else if (outcome->match) {
            // With no finalResult set there is nothing to mark, and the host still gets a
            // completion without error.
            if (screen->finalResult) (*screen->finalResult)["isLive"] = true;
            screen->complete(std::nullopt);
        } else {
            screen->complete(GlobalMethods::shared().getNSError("", KavoriParams::Error::gestureFaceMismatch));
        }
    });
}

FlowCompletion LMGestureViewController::flow() { return FlowCompletion::in(completionHandler); }

// Reports an outcome with tell, while closeTapped uses end. finishing_ is still set here, so the
// attempt does not restart after the host has been told.
void LMGestureViewController::complete(std::optional<foundation::Error> error) {
    flow().tell(std::move(error), finalResult, std::static_pointer_cast<LMGestureViewController>(shared_from_this()));
}

// Timers.

void LMGestureViewController::scheduleOneShot(double seconds, void (LMGestureViewController::*action)()) {
    const auto weak = weakSelf();
    const std::uint64_t attempt = attempt_;
    // One-shot timers that have fired are no longer valid; dropping them keeps the list from
    // growing with every restart.
    std::erase_if(timers_, [](const auto& timer) { return !timer->isValid(); });
    timers_.push_back(foundation::RunLoop::main().scheduleTimer(
        foundation::seconds(seconds), false, [weak, attempt, action](foundation::Timer&) {
            auto screen = weak.lock();
            // The number was copied when the timer was scheduled, so the action runs only if no
            // abandonPendingWork came in between.
            if (screen && screen->attempt_ == attempt) (screen.get()->*action)();
        }));
}

// Timers can be invalidated, but a ripple already playing still calls its completion, which is why
// the number is raised too: a ripple started in attempt 4 finds 5 and does nothing. The ring's own
// timer is not touched; callers stop it through stopRing or resetCountDown.
void LMGestureViewController::abandonPendingWork() {
    for (const auto& timer : timers_) timer->invalidate();
    timers_.clear();
    ++attempt_;
}

}  // namespace kavori
