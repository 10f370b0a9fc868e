#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Face/LMFaceDetectionReceiver.h"
#include "Face/LMFrCameraParent.h"
#include "foundation/NotificationCenter.h"
#include "uikit/UIDevice.h"

namespace kavori {

// The camera view of the face capture screen, behind its porthole. On top of the base
// view it starts with the screen's completion and resets everything for a new capture,
// carries the detected face in an invisible face box, times detection out, pauses and
// resumes, keeps the screen at full brightness while it films, refuses a manual capture
// without a face, and turns every verdict taken while the device lies flat or is held
// in landscape into a wrong-orientation verdict for the screen. Main thread only (the
// base view's threads apply to the camera work).
//
//   camera->faceVc = screen;                    // an LMFaceDetectionReceiver
//   camera->startCamera([](auto error, auto result) { ... });
//   camera->capture([](auto error, bool) { /* 300: no face in the box */ });
//   camera->stopCamera();
class LMFrCameraFace : public LMFrCameraParent {
public:
    LMFrCameraFace();
    explicit LMFrCameraFace(graphics::CGRect frame);
    ~LMFrCameraFace() override;

    static std::shared_ptr<LMFrCameraFace> make(graphics::CGRect frame = {}) {
        return std::make_shared<LMFrCameraFace>(frame);
    }

    std::string className() const override { return "LMFrCameraFace"; }
    bool initWithCoder(const uikit::NSCoder& coder) override;

    // The face screen that configured the view; every face verdict goes to it.
    std::weak_ptr<LMFaceDetectionReceiver> faceVc;

    // Starts or restarts capture; the completion receives every later result and camera
    // error.
    void startCamera(CameraCompletion completionHandler);
    using LMFrCameraParent::startCamera;
    // Always empty: nothing in this view adds to it.
    std::vector<std::string> getlocalImagePaths() const { return localImagePaths_; }
    // Milliseconds; whole seconds are kept (1999 gives 1, 999 none).
    void setTimeout(std::int64_t milliseconds);
    void enableDisableFullBrightness(bool shouldEnable);
    void appMovedToBackground();
    void appMovedToForeground();
    void timerAction();
    // A still of the face in the box; refused at once with 300 without one, ignored
    // while paused or capturing.
    void capture(ManualCaptureCompletion completion);
    void pauseFR();
    void resumeFR();

    void resetCaptureState() override;
    void stopCamera() override;
    void setupOverlay() override;
    void cameraDidStart() override;
    void resetFaceDetection() override;
    void restartFaceDetection() override;
    void faceDetectionResultIfNeeded(bool faceDetected, bool isFaceTooBig, bool isCorrectOrientation) override;

    // The rules, open for tests.
    struct Verdict {
        bool faceDetected, isFaceTooBig, isCorrectOrientation;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };
    // Landscape and lying flat make the orientation wrong; the others pass it through.
    static Verdict gatedVerdict(uikit::UIDeviceOrientation device, Verdict verdict);
    // Whole seconds of a time-out given in milliseconds, the remainder dropped.
    static std::int64_t timeoutSeconds(std::int64_t milliseconds) { return milliseconds / 1000; }
    // A phone whose screen is 960 or 1136 pixels high takes faces up to 65 %.
    static bool isSmallPhone(uikit::UIUserInterfaceIdiom idiom, graphics::CGFloat nativeHeight);

private:
    void armTimeout();
    void invalidateTimer();
    // The brightness the user chose is saved only while this view is not holding the
    // screen raised, so that a second start never saves our own 1.0 as theirs.
    void saveBrightness();
    void raiseBrightness();
    void restoreBrightness();
    void removeObservers(std::vector<foundation::ObserverToken>& tokens);

    std::vector<std::string> localImagePaths_;
    std::vector<foundation::ObserverToken> orientationObservers_;
    std::vector<foundation::ObserverToken> appStateObservers_;
    bool brightnessRaised_ = false;
};

}  // namespace kavori
