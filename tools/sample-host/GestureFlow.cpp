#include "GestureFlow.h"

#include <KavoriSDK/Gesture/LMFrCameraGesture.h>
#include <KavoriSDK/Gesture/LMGestureViewController.h>

#include "GesturePoses.h"
#include "uikit/UILabel.h"
#include "uikit/UIStoryboard.h"

namespace sample_host {

namespace {

// How long the person takes to act on a new instruction.
constexpr double kReactionSeconds = 0.4;
// The face, straight, well inside the circle.
constexpr InCircle kStraight{0, 0, 0.7, 0, 0};

// What the person does for the instruction the screen shows: the gesture's head, else
// straight.
InCircle headFor(const kavori::LMGestureViewController& screen, const std::string& instruction) {
    std::optional<kavori::GestureTypes> gesture;
    if (instruction == screen.lookLeftText) gesture = kavori::GestureTypes::lookLeft;
    if (instruction == screen.lookRightText) gesture = kavori::GestureTypes::lookRight;
    if (instruction == screen.tiltLeftText) gesture = kavori::GestureTypes::tiltLeft;
    if (instruction == screen.tiltRightText) gesture = kavori::GestureTypes::tiltRight;
    const avfoundation::ScriptedFace head = faceShowing(gesture);
    InCircle where = kStraight;
    where.roll = head.roll.value_or(0);
    where.yaw = head.yaw.value_or(0);
    return where;
}

// The person in front of the gesture camera: reads the instruction line, and a moment
// after it changes holds their head the way it says.
class GesturePerformer {
public:
    GesturePerformer(FlowContext& context, kavori::LMGestureViewController& screen)
        : context_(context), screen_(screen) {}

    void look() {
        auto label = screen_.helperTitle.lock();
        const std::string text = label ? label->text().value_or("") : "";
        auto& loop = foundation::RunLoop::main();
        if (text != shown_) {
            // A state too short for its own picture gets one as it ends.
            if (!snapped_ && !shown_.empty()) snapshot();
            shown_ = text;
            changedAt_ = loop.now();
            acted_ = false;
            snapped_ = false;
            context_.out << "  instruction: \"" << text << "\"\n";
        }
        // The screen as it looks once the person has acted on the instruction.
        if (!snapped_ && loop.now() - changedAt_ >= foundation::seconds(kReactionSeconds + 0.4)) snapshot();
        if (!context_.scenes || acted_ || loop.now() - changedAt_ < foundation::seconds(kReactionSeconds)) return;
        // The circle the person sees: the camera's round preview.
        auto camera = screen_.lmfrCamera.lock();
        const auto circle = camera && camera->previewLayer ? camera->previewLayer->frame() : graphics::CGRect{};
        const InCircle head = headFor(screen_, shown_);
        if (auto pose = camera ? poseInCircle(*camera, circle, head) : std::nullopt) {
            context_.scenes->showFace(pose);
            acted_ = true;
            if (head.roll != 0 || head.yaw != 0) {
                context_.out << "  the scripted face turns: roll " << head.roll << ", yaw " << head.yaw << '\n';
            }
        }
    }

private:
    void snapshot() {
        snapped_ = true;
        context_.user.snapshot("gesture-" + std::to_string(++instructions_) + "-" + slug(shown_));
    }

    FlowContext& context_;
    kavori::LMGestureViewController& screen_;
    std::string shown_;
    foundation::Duration changedAt_{};
    bool acted_ = false;
    bool snapped_ = true;
    int instructions_ = 0;
};

}  // namespace

FlowOutcome runGestureFlow(FlowContext& context, const std::string& selfiePath,
                           const foundation::Dictionary& faceResult) {
    auto& user = context.user;
    auto& out = context.out;
    out << "\n== gesture screen, with the selfie " << std::filesystem::path(selfiePath).filename().string() << '\n';

    auto storyboard =
        uikit::UIStoryboard::load(kavori::KavoriSDK::StoryBoardName(), kavori::KavoriSDK::frameworkBundle());
    if (!storyboard.hasValue()) {
        user.fail("the SDK's storyboard does not load: " + storyboard.error().localizedDescription());
        return {};
    }
    auto made = storyboard.value()->instantiate<kavori::LMGestureViewController>("LMGestureViewController");
    if (!made.hasValue()) {
        user.fail("the gesture screen cannot be made: " + made.error().localizedDescription());
        return {};
    }
    auto screen = made.value();
    CompletionRecord completion(out, "gesture screen");
    screen->selfieUri = selfiePath;
    screen->finalResult = faceResult;
    screen->completionHandler = completion.handler();
    endWaitsWithTheFlow(context, completion);
    if (context.scenes) context.scenes->showFace(std::nullopt);
    context.host->present(screen, true);

    if (user.waitForScreen<kavori::LMGestureViewController>("the gesture screen")) {
        GesturePerformer person(context, *screen);
        // The face matches run under the processing overlay, which stays up after them.
        if (user.waitUntil("the gesture screen's completion", [&] { return completion.arrived(); }, 120,
                           [&] { person.look(); })) {
            auto overlay = screen->activityView.lock();
            user.snapshot(overlay && !overlay->isHidden() ? "gesture-processing" : "gesture-ended");
        }
    }
    // The host holds the screen only through its presentation from here on.
    screen.reset();

    const foundation::Value* live = completion.result() ? foundation::find(*completion.result(), "isLive") : nullptr;
    if (!completion.arrived()) {
        // The wait has said what was missing.
    } else if (completion.error()) {
        user.fail("the gesture screen ended with " + describe(*completion.error()));
    } else if (!live || live->boolean() != true) {
        user.fail("the gesture screen's result does not say \"isLive\" = true");
    }
    finishFlow(context, completion, "gesture screen");
    return {!user.failed(), completion.result()};
}

}  // namespace sample_host
