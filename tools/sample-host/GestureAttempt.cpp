/*
 * Runs one gesture check from start to finish by playing the user in front of a scripted camera,
 * then turns the outcome into an exit status. The loop polls the screen's gestureAsked,
 * pauseDetection and gesturesPerformed while the main run loop turns, and answers by changing the
 * camera's scene. The completion handler sets ended and isLive, and the waits watch ended so that
 * an early finish stops the performance. The camera backend is put in use before the screen is
 * made and presented.
 */
#include "GestureAttempt.h"

#include <cstdio>
#include <memory>
#include <optional>

#include <KavoriSDK/Core/KavoriSDK.h>
#include <KavoriSDK/Gesture/LMGestureViewController.h>

#include "GesturePoses.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/RunLoop.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"
#include "uikit/ViewRenderer.h"

namespace {

using kavori::GestureTypes;

const char* nameOf(GestureTypes gesture) {
    switch (gesture) {
    case GestureTypes::lookLeft: return "lookLeft";
    case GestureTypes::lookRight: return "lookRight";
    case GestureTypes::tiltLeft: return "tiltLeft";
    case GestureTypes::tiltRight: return "tiltRight";
    case GestureTypes::lookStraight: return "lookStraight";
    case GestureTypes::none: return "none";
    }
    // Reached only by a value outside the listed enumerators, since every case above returns.
    return "?";
}

// Turns the main run loop until done holds or the time is up; callers read false as a timeout.
// Seconds become whole milliseconds, so 0.8 waits 800 ms and any fraction of a millisecond is cut
// off.
bool runUntil(const std::function<bool()>& done, double seconds) {
    return foundation::RunLoop::main().runUntil(done, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

}  // namespace

int runGestureAttempt(const std::string& selfiePath, foundation::Dictionary faceResult,
                      const std::filesystem::path& pngFolder) {
    // Kept in a local because the scene is changed again around every gesture below.
    auto camera = std::make_shared<avfoundation::ScriptedCaptureBackend>();
    camera->setScene(avfoundation::AVCaptureDevicePosition::front, {nullptr, {faceShowing(std::nullopt)}});
    avfoundation::CaptureBackends::use(camera);

    auto storyboard = uikit::UIStoryboard::load(kavori::KavoriSDK::StoryBoardName(), kavori::KavoriSDK::frameworkBundle());
    if (!storyboard.hasValue()) {
        std::fprintf(stderr, "gesture: %s\n", storyboard.error().localizedDescription().c_str());
        return 1;
    }
    auto made = storyboard.value()->instantiate<kavori::LMGestureViewController>("LMGestureViewController");
    if (!made.hasValue()) {
        std::fprintf(stderr, "gesture: %s\n", made.error().localizedDescription().c_str());
        return 1;
    }
    auto screen = made.value();
    auto host = std::make_shared<uikit::UIViewController>();
    auto window = uikit::UIWindow::make();
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    std::filesystem::create_directories(pngFolder);
    auto snapshot = [&](const std::string& name) {
        const auto path = pngFolder / ("gesture-" + name + ".png");
        if (uikit::ViewRenderer::writePNG(*window, path, 2)) std::printf("  screen: %s\n", path.c_str());
    };

    bool ended = false;
    bool isLive = false;
    screen->selfieUri = selfiePath;
    screen->finalResult = std::move(faceResult);
    screen->completionHandler = [&](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                                    std::shared_ptr<uikit::UIViewController> presenter) {
        ended = true;
        if (error) {
            std::printf("gesture liveness: error %lld \"%s\"\n", static_cast<long long>(error->code),
                        error->localizedDescription().c_str());
        } else {
            const foundation::Value* live = result ? foundation::find(*result, "isLive") : nullptr;
            // A missing result, a missing key or a value that is not a boolean leaves isLive
            // false.
            isLive = live && live->boolean().value_or(false);
            std::printf("gesture liveness: isLive = %s\n", isLive ? "true" : "false");
        }
        snapshot("4-finished");
        // The host dismisses the screen it presented.
        if (presenter) presenter->dismiss(false);
    };

    host->present(screen, false);
    snapshot("0-waiting");

    // The user looks at the camera until a gesture is asked, then performs each one.
    int performed = 0;
    while (!ended && performed < 3) {
        // A gesture is acted on only while detection is running. When this wait succeeds and ended
        // is still false, gestureAsked is set, which makes the dereference below valid. A timeout
        // leaves the loop for the final wait.
        if (!runUntil([&] { return ended || (screen->gestureAsked && !screen->pauseDetection); }, 20)) break;
        if (ended) break;
        const GestureTypes asked = *screen->gestureAsked;
        ++performed;
        std::printf("gesture %d asked: %s\n", performed, nameOf(asked));
        // The predicate never holds, so this keeps the run loop turning for the full 800 ms, which
        // a plain sleep would not do.
        runUntil([] { return false; }, 0.8);  // a moment to read the instruction
        snapshot(std::to_string(performed) + "-" + nameOf(asked));
        camera->setScene(avfoundation::AVCaptureDevicePosition::front, {nullptr, {faceShowing(asked)}});
        // A paused detection is taken as the sign that the screen has noticed the turn, so the
        // face can go back to straight.
        runUntil([&] { return ended || screen->pauseDetection; }, 5);
        camera->setScene(avfoundation::AVCaptureDevicePosition::front, {nullptr, {faceShowing(std::nullopt)}});
        // After the second gesture, for example, a list of size 2 ends the wait. An empty list
        // ends it too, so a cleared sequence does not cost the full 5 seconds.
        runUntil([&] { return ended || screen->gesturesPerformed.size() == static_cast<std::size_t>(performed) ||
                              screen->gesturesPerformed.empty(); },
                 5);
    }
    // Leaving the loop does not settle the outcome; only the completion does, and it gets up to 30
    // more seconds.
    if (!runUntil([&] { return ended; }, 30)) {
        std::fprintf(stderr, "gesture: the attempt did not end in time\n");
        return 1;
    }
    window.reset();
    avfoundation::CaptureBackends::reset();
    // An error completion leaves isLive false, so it returns 1 just as a negative result does.
    return isLive ? 0 : 1;
}
