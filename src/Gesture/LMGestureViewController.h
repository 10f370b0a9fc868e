#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/KavoriParams.h"
#include "Core/FlowCompletion.h"
#include "Core/KavoriSDK.h"
#include "External/TempiroDelegate.h"
#include "Gesture/GestureTypes.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "UI/PortraitScreen.h"
#include "uikit/UIViewController.h"

namespace uikit {
class UIImageView;
class UILabel;
class UIView;
}  // namespace uikit

namespace kavori {

class LMFrCameraGesture;
class Tempiro;

// The gesture liveness screen. It asks for three different head gestures, drawn at
// random from look left, look right, tilt left and tilt right, each within a 10-second
// countdown ring; its gesture camera view recognises them, and for each performed
// gesture the screen keeps the face image of that moment. When all three are done each
// face image is matched against the selfie by the verification service; three matches
// add "isLive" = true to the result and call the completion without error. A wrong
// gesture, several faces, time running out or the face lost start the attempt again.
//
// The presenter instantiates it from the storyboard "Preview", sets selfieUri,
// finalResult and completionHandler, and presents it; the screen never dismisses itself.
// The outcome of the matches (or error 2 when they cannot be made) reaches the host once;
// the user's close stops the camera and gives error 3 with finalResult as it is, after
// which the host hears nothing more (FlowCompletion).
//
// Every one-shot timer it starts (restart, deferred failure, failure display) is
// invalidated by the next restart, by finishing, by closing and by disappearing, and
// ripple completions of an attempt that has been replaced do nothing, so nothing left
// from one attempt reaches the next one or the face matches. Main thread only.
//
//   auto screen = storyboard->instantiate<kavori::LMGestureViewController>("LMGestureViewController").value();
//   screen->selfieUri = selfiePath;
//   screen->finalResult = faceResult;
//   screen->completionHandler = [](auto error, auto result, auto presenter) { ... };
//   host->present(screen, true);
class LMGestureViewController : public PortraitScreen, public TempiroDelegate {
public:
    enum class FailureType { timeRanOut, wrongGesture, multipleFacesDetected };

    LMGestureViewController();
    ~LMGestureViewController() override;

    std::string className() const override { return "LMGestureViewController"; }

    // Outlets, connected by the storyboard scene.
    std::weak_ptr<uikit::UIView> activityBackground;
    std::weak_ptr<uikit::UIView> activityView;
    std::weak_ptr<uikit::UIImageView> avatar;
    std::weak_ptr<uikit::UILabel> helperTitle;
    std::weak_ptr<uikit::UIImageView> gestureTrack;
    std::weak_ptr<Tempiro> countDownView;
    std::weak_ptr<LMFrCameraGesture> lmfrCamera;
    std::weak_ptr<uikit::UILabel> processingLabel;

    // Texts: the built-in default of the localisation key of the same name.
    const std::string placeFaceInCircle = "Place your face within the circle";
    const std::string lookLeftText = "Look Left";
    const std::string lookRightText = "Look Right";
    const std::string tiltLeftText = "Tilt Left";
    const std::string tiltRightText = "Tilt Right";
    const std::string timeRanOutText = "Time Ran Out";
    const std::string incorrectActionText = "Incorrect Action Performed";
    const std::string multipleFacesText = "Multiple Faces Detected";
    const std::string activityText = "Processing";

    const graphics::UIColor jadeGreen = graphics::UIColor::rgb255(39, 174, 96);
    const graphics::UIColor trailGrey = graphics::UIColor::rgb255(232, 232, 232);
    const graphics::UIColor failureRed = graphics::UIColor::rgb255(235, 87, 87);
    const graphics::UIColor rippleColor = graphics::UIColor::rgb255(39, 174, 96, 0.2);

    bool isIdleTimerDisable = false;
    bool hasProcessStarted = false;
    bool pauseDetection = false;
    std::vector<GestureTypes> gesturesPerformed;
    std::vector<graphics::UIImageRef> facesCollected;
    std::optional<GestureTypes> gestureAsked;
    std::optional<GestureTypes> previousGesture;
    std::optional<std::string> selfieUri;
    HostCompletionHandler completionHandler;
    std::optional<foundation::Dictionary> finalResult;
    static constexpr int timerValue = 10;

    // Platform overrides.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // Actions and selectors.
    void appDidBecomeActive();
    void closeTapped();
    void timerDidEnd() override;
    void unPauseFaceDetection();
    void doFailedActionWrongGesture();
    void doFailedActionMultipleFaces();
    void doFailedInternal();
    void vibratePhone(bool isSuccess);

    // Own operations.
    void restartGestures(double after);
    void resetGestures();
    void askGesture(bool showRipple);
    void nextGestureOrFinish();
    void showActivity(bool shouldShow);
    void doSuccessAction(std::function<void()> completion);
    void doFailedAction(FailureType failure);
    void gestureFailed(FailureType failure);
    void gestureSucceeded();
    void updateGestureTrack();
    void resetCountDown(graphics::UIColor color);
    void showInstruction(GestureTypes gesture);
    void showStraightAvatar();
    void showFailureMessage(FailureType failure);
    void finishGestures();
    void matchFaces(const std::vector<graphics::UIImageRef>& faces, const graphics::UIImageRef& selfie);

private:
    std::weak_ptr<LMGestureViewController> weakSelf();
    // A one-shot timer on the main run loop, kept so that it can be invalidated; it
    // does nothing when the attempt it was started in has been replaced.
    void scheduleOneShot(double seconds, void (LMGestureViewController::*action)());
    // Invalidates the kept timers and makes pending ripple completions stale.
    void abandonPendingWork();
    void startCountdown();
    // The camera's orientation refresh and preview circle, and where faces are looked for.
    void layoutCamera();
    // The flow's completion: the presenter's handler, wrapped in place at first use.
    FlowCompletion flow();
    // Tells the host the outcome of the gestures.
    void complete(std::optional<foundation::Error> error);
    std::shared_ptr<graphics::UIImage> image(const std::string& name) const;

    std::vector<std::shared_ptr<foundation::Timer>> timers_;
    std::uint64_t attempt_ = 0;
    bool finishing_ = false;
    foundation::ObserverToken becomeActiveObserver_;
};

}  // namespace kavori
