/*
 * Walks through the document screens by looking up buttons by identifier on the top screen and
 * tapping them. Between the taps it turns the main run loop, which gives transitions, camera
 * frames and the completion time to happen. The completion leaves its outcome in local variables
 * that the later waits poll. The taps must follow the order of the screens, and a tap that fails
 * or a wait that runs out ends the run with 1.
 */
#include "DocumentCapture.h"

#include <cstdio>
#include <optional>

#include <KavoriSDK/Core/LMDocConfig.h>
#include <KavoriSDK/Document/LMDocsViewController.h>

#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "uikit/UIButton.h"
#include "uikit/UIWindow.h"
#include "uikit/ViewRenderer.h"

namespace sample_host {

namespace {

bool runUntil(const std::function<bool()>& done) {
    return foundation::RunLoop::main().runUntil(done, std::chrono::seconds(10));
}

// Waits for the screen transitions and a few camera frames.
void pause(double seconds) { foundation::RunLoop::main().runFor(foundation::seconds(seconds)); }

// Fails when there is no top screen, when the identifier belongs to no view or to one that is not
// a button, or when the button does not accept the tap. The message names the screen that was on
// top, which shows how far the flow got.
bool tap(const std::shared_ptr<uikit::UIWindow>& window, const std::string& element) {
    auto top = window->topViewController();
    auto button = top ? std::dynamic_pointer_cast<uikit::UIButton>(top->view()->viewWithIdentifier(element)) : nullptr;
    if (!button || !button->simulateTap()) {
        std::fprintf(stderr, "sample-host: cannot tap '%s' on %s\n", element.c_str(),
                     top ? top->className().c_str() : "no screen");
        return false;
    }
    return true;
}

// A picture that cannot be written only loses its "screen:" line; the run goes on and its return
// value is unaffected.
void writeScreen(const std::shared_ptr<uikit::UIWindow>& window, const std::filesystem::path& path) {
    if (uikit::ViewRenderer::writePNG(*window, path, 2)) std::printf("screen: %s\n", path.c_str());
}

}  // namespace

int runDocumentCapture(const std::filesystem::path& screens) {
    std::filesystem::create_directories(screens);

    auto window = uikit::UIWindow::make();
    auto host = std::make_shared<uikit::UIViewController>();
    window->setRootViewController(host);
    window->makeKeyAndVisible();

    auto config = std::make_shared<kavori::LMDocConfig>();
    config->setDocumentType(kavori::KavoriParams::DocumentType::card);
    config->setShouldShowInstructionsPage(true);
    config->setShouldShowReviewPage(true);
    config->setShouldShowFlashButton(true);

    bool finished = false;
    std::optional<foundation::Error> error;
    std::optional<foundation::Dictionary> result;
    // All three variables are set in one call, so once a wait has seen `finished`, the error and
    // the result can be read as well.
    kavori::LMDocsViewController::start(host, config, [&](auto e, auto r, auto) {
        finished = true;
        error = std::move(e);
        result = std::move(r);
    });

    pause(0.5);
    writeScreen(window, screens / "document-instructions.png");
    if (!tap(window, "proceed")) return 1;
    pause(0.5);
    writeScreen(window, screens / "document-capture.png");
    if (!tap(window, "capture")) return 1;
    // `finished` ends this wait too, because the flow may end without a review, for instance with
    // an error. The review steps are then skipped and the outcome is reported below.
    if (!runUntil([&] { return window->topViewController()->className() == "LMDocReviewViewController" || finished; })) {
        std::fprintf(stderr, "sample-host: the capture did not finish\n");
        return 1;
    }
    pause(0.5);
    // Checked after the pause, so a completion that arrives during it also skips the review.
    if (!finished) {
        writeScreen(window, screens / "document-review.png");
        if (!tap(window, "continue")) return 1;
    }
    if (!runUntil([&] { return finished; })) return 1;
    if (error) {
        std::printf("document capture: error %lld \"%s\"\n", static_cast<long long>(error->code),
                    error->localizedDescription().c_str());
        return 1;
    }
    // A missing or non-text "imageUri" is printed as "?" and makes the return value 1, even though
    // no error came.
    const foundation::Value* uri = result ? foundation::find(*result, "imageUri") : nullptr;
    std::printf("document capture: success\n  imageUri = %s\n", uri && uri->string() ? uri->string()->c_str() : "?");
    host->dismiss(false);
    pause(0.1);
    return uri && uri->string() ? 0 : 1;
}

}  // namespace sample_host
