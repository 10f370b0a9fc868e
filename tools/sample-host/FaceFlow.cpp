#include "FaceFlow.h"

#include <KavoriSDK/Core/LMFaceConfig.h>
#include <KavoriSDK/Face/LMFaceInstructionsViewController.h>
#include <KavoriSDK/Face/LMFaceViewController.h>
#include <KavoriSDK/Face/LMFrCameraFace.h>
#include <KavoriSDK/UI/LMFaceDescriptionLabel.h>
#include <KavoriSDK/UI/PortholeView.h>

#include "uikit/UIButton.h"
#include "uikit/UILabel.h"

namespace sample_host {

namespace {

constexpr int kFramesPerMove = 15;
constexpr int kCaptureAttempts = 3;

// The way into the circle: each step is reached over kFramesPerMove frames and held
// for a second, long enough for the guidance to follow.
const InCircle kWayIn[] = {
    {0, 0, 0.55, 90, 0},       // the phone held sideways
    {0.45, 0.40, 0.50, 0, 0},  // upright, but off the circle
    {0, 0.02, 0.85, 0, 0},     // too close
    {0, 0, 0.58, 0, 0},        // in the circle
};

// Prints each new guidance line as the screen shows it, with a picture of the screen.
class GuidanceWatcher {
public:
    GuidanceWatcher(FlowContext& context, kavori::LMFaceViewController& screen) : context_(context), screen_(screen) {}

    void look() {
        auto label = screen_.descriptionLabel.lock();
        const std::string text = label ? label->text().value_or("") : "";
        if (text == shown_) return;
        shown_ = text;
        context_.out << "  guidance: \"" << text << "\"\n";
        context_.user.snapshot("face-capture-" + slug(text));
    }

private:
    FlowContext& context_;
    kavori::LMFaceViewController& screen_;
    std::string shown_;
};

bool canCapture(kavori::LMFaceViewController& screen) {
    auto button = screen.captureButton.lock();
    return button && button->isEnabled();
}

// The scripted person comes into the circle; a real one in front of a live camera is
// given time to.
bool moveIntoTheCircle(FlowContext& context, kavori::LMFaceViewController& screen, GuidanceWatcher& guidance) {
    auto& user = context.user;
    auto camera = screen.lmfrCamera.lock();
    if (!camera) {
        user.fail("the face screen has no camera view");
        return false;
    }
    // The person waits until the circle shows the camera's picture.
    if (!user.waitUntil("the face camera's picture in the circle", [&] {
            return camera->previewLayer && camera->captureSession->isRunning() &&
                   camera->previewLayer->frame().size.width > 0;
        }, 10)) {
        return false;
    }
    if (!context.scenes) {
        return user.waitUntil("a face in the circle", [&] { return canCapture(screen); }, 60, [&] { guidance.look(); });
    }
    // The circle the person sees: the porthole's hole.
    auto porthole = screen.centerView.lock();
    if (!porthole) {
        user.fail("the face screen shows no circle");
        return false;
    }
    const auto circle =
        porthole->convertRect(porthole->bounds().insetBy(porthole->inset, porthole->inset), camera.get());
    std::optional<FacePose> from;
    for (const InCircle& step : kWayIn) {
        auto to = poseInCircle(*camera, circle, step);
        if (!to) {
            user.fail("the face screen shows no camera preview to move into");
            return false;
        }
        int frame = 0;
        const bool moved = user.look(kFramesPerMove * ScriptedUser::kFrameSeconds + 1.0, [&] {
            const double t = std::min(1.0, static_cast<double>(frame++) / kFramesPerMove);
            context.scenes->showFace(from ? FacePose::between(*from, *to, t) : *to);
            guidance.look();
        });
        if (!moved) return false;
        from = to;
    }
    return user.waitUntil("the capture button to take a tap", [&] { return canCapture(screen); }, 5,
                          [&] { guidance.look(); });
}

// Taps capture; a capture the camera refuses (no face in the picture it took) shows a
// toast, and the user taps again.
void capture(FlowContext& context, kavori::LMFaceViewController& screen, const CompletionRecord& completion) {
    auto& user = context.user;
    const auto processing = [&] {
        auto overlay = screen.activityView.lock();
        return completion.arrived() || (overlay && !overlay->isHidden());
    };
    for (int attempt = 1; attempt <= kCaptureAttempts; ++attempt) {
        if (!user.tap(screen, Control::outlet("captureButton"))) return;
        if (user.watchFor("the capture to be taken", processing, 4)) return;
        user.snapshot("face-capture-refused");
        context.out << "  the capture was refused; the user tries again\n";
    }
    user.fail("the face screen refused " + std::to_string(kCaptureAttempts) + " captures");
}

bool holdsKeys(const std::optional<foundation::Dictionary>& result, std::initializer_list<const char*> keys,
               std::string& missing) {
    for (const char* key : keys) {
        if (!result || !foundation::find(*result, key)) {
            missing = key;
            return false;
        }
    }
    return true;
}

}  // namespace

FlowOutcome runFaceFlow(FlowContext& context, const std::optional<std::string>& documentForFaceMatch) {
    auto& user = context.user;
    auto& out = context.out;
    out << "\n== face flow" << (documentForFaceMatch ? ", matched against the document photo" : "") << '\n';

    auto config = std::make_shared<kavori::LMFaceConfig>();
    config->setShouldShowInstructionsPage(true);
    config->setLivenessMode(kavori::KavoriParams::LivenessMode::textureAndGestureLiveness);
    config->setShouldOptimizeLivenessCall(true);
    config->setShouldReturnFullImageUri(true);
    config->setClientID("sample-host");
    kavori::LMFaceViewController::shouldMakeFaceMatchCall = documentForFaceMatch.has_value();
    kavori::LMFaceViewController::documentForFaceMatch = documentForFaceMatch;
    if (context.scenes) context.scenes->showFace(std::nullopt);

    CompletionRecord completion(out, "face flow");
    endWaitsWithTheFlow(context, completion);
    kavori::LMFaceViewController::start(context.host, config, completion.handler());

    if (auto tips = user.waitForScreen<kavori::LMFaceInstructionsViewController>("the face tips")) {
        user.snapshot("face-tips");
        user.tap(*tips, Control::outlet("proceedButton"));
    }
    if (auto screen = user.waitForScreen<kavori::LMFaceViewController>("the face capture screen")) {
        GuidanceWatcher guidance(context, *screen);
        if (moveIntoTheCircle(context, *screen, guidance)) capture(context, *screen, completion);
        // The processing overlay stays up once the exchange has begun: the screen as the
        // host's completion leaves it.
        if (user.waitUntil("the face flow's completion", [&] { return completion.arrived(); }, 60)) {
            auto overlay = screen->activityView.lock();
            user.snapshot(overlay && !overlay->isHidden() ? "face-processing" : "face-capture-ended");
        }
    }

    std::string missing;
    if (!completion.arrived()) {
        // The wait has said what was missing.
    } else if (completion.error()) {
        user.fail("the face flow ended with " + describe(*completion.error()));
    } else if (!holdsKeys(completion.result(), {"imageUri", "liveness-score", "to-be-reviewed", "live"}, missing) ||
               (documentForFaceMatch && !holdsKeys(completion.result(), {"faceMatchSuccessful"}, missing))) {
        user.fail("the face flow's result has no \"" + missing + "\"");
    }
    finishFlow(context, completion, "face flow");
    kavori::LMFaceViewController::shouldMakeFaceMatchCall = false;
    kavori::LMFaceViewController::documentForFaceMatch.reset();
    return {!user.failed(), completion.result()};
}

}  // namespace sample_host
