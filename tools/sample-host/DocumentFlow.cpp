/*
 * Plays a user's part in the document flow, screen by screen, and then judges what the completion
 * received. Each step runs only if its screen came up, so a flow that ends early falls through to
 * the checks at the end. Failures are collected in the context's user rather than returned from
 * each step, and the outcome is read from there. With scripted scenes, the card is moved until it
 * fits the hole in the porthole; with a live camera, the person has a second to frame it.
 */
#include "DocumentFlow.h"

#include <KavoriSDK/Core/LMDocConfig.h>
#include <KavoriSDK/Document/LMDocCamera.h>
#include <KavoriSDK/Document/LMDocInstructionsViewController.h>
#include <KavoriSDK/Document/LMDocReviewViewController.h>
#include <KavoriSDK/Document/LMDocsViewController.h>
#include <KavoriSDK/UI/PortholeView.h>

namespace sample_host {

namespace {

// The number of steps in which the card travels from its start to its target; it sets both the
// length of the look and the progress of each step.
constexpr int kFramesToFrameTheCard = 20;

// The porthole's hole as the picture on the back camera must hold it.
std::optional<graphics::CGRect> holeInPicture(kavori::LMDocsViewController& screen) {
    // The screen's views are held weakly, so each is locked and tested; without either view or a
    // preview layer there is nothing to map.
    auto camera = screen.lmDocCamera.lock();
    auto porthole = screen.centerView.lock();
    if (!camera || !porthole || !camera->previewLayer) return std::nullopt;
    // The hole is the porthole's bounds less the inset on each side: 300 x 200 with an inset of 10
    // leaves 280 x 180 at (10, 10). It is then expressed in the camera view's coordinates.
    const auto hole = porthole->convertRect(porthole->bounds().insetBy(porthole->inset, porthole->inset), camera.get());
    const auto origin = camera->previewLayer->frame().origin;
    // The picture mapping takes a rectangle relative to the preview layer, so the layer's origin
    // is subtracted: a hole at x = 40 over a layer at x = 10 lies at x = 30 within it.
    return ScriptedScenes::pictureRectShownAt(*camera->previewLayer, hole.offsetBy(-origin.x, -origin.y));
}

// The user holds the phone over the card until it sits in the frame, then holds still.
bool frameTheCard(FlowContext& context, kavori::LMDocsViewController& screen) {
    auto& user = context.user;
    // A running session alone is not enough: the hole is mapped through the preview layer, so the
    // layer and its connection must exist before the card is placed.
    if (!user.waitUntil("the document camera to run", [&] {
            auto camera = screen.lmDocCamera.lock();
            return camera && camera->captureSession->isRunning() && camera->previewLayer &&
                   camera->previewLayer->connection();
        }, 10)) {
        return false;
    }
    if (!context.scenes) return user.look(1.0);  // a live camera: the person frames it
    const auto hole = holeInPicture(screen);
    if (!hole) {
        user.fail("the document screen shows no camera preview to frame the card in");
        return false;
    }
    const auto target = context.scenes->documentFitting(*hole, 0.94);
    // The card starts right of and below its target, at 60% of its size. A target at (0.10, 0.35)
    // of 0.80 x 0.30 gives a start at (0.22, 0.53) of 0.48 x 0.18.
    const graphics::CGRect start{target.origin.x + 0.12, target.origin.y + 0.18, target.size.width * 0.6,
                                 target.size.height * 0.6};
    int frame = 0;
    // t is 0 on the first call, 0.5 when `frame` is 10 and 1 from 20 on. The extra half second
    // therefore shows the card at rest on its target before the capture.
    return user.look(kFramesToFrameTheCard * ScriptedUser::kFrameSeconds + 0.5, [&] {
        const double t = std::min(1.0, static_cast<double>(frame++) / kFramesToFrameTheCard);
        context.scenes->showDocument(between(start, target, t));
    });
}

}  // namespace

FlowOutcome runDocumentFlow(FlowContext& context) {
    auto& user = context.user;
    auto& out = context.out;
    out << "\n== document flow\n";

    auto config = std::make_shared<kavori::LMDocConfig>();
    config->setDocumentType(kavori::KavoriParams::DocumentType::card);
    config->setShouldShowInstructionsPage(true);
    config->setShouldShowReviewPage(true);
    config->setShouldShowFlashButton(true);
    // The crop is the frame's hole itself, not the padded band around it.
    config->setShouldAddPadding(false);

    CompletionRecord completion(out, "document flow");
    // Set before the flow starts, so that even a completion that arrives at once cuts the waits
    // short.
    endWaitsWithTheFlow(context, completion);
    kavori::LMDocsViewController::start(context.host, config, completion.handler());
    const auto ended = [&] { return completion.arrived(); };

    if (auto instructions = user.waitForScreen<kavori::LMDocInstructionsViewController>("the document instructions")) {
        user.snapshot("document-instructions");
        user.tap(*instructions, Control::outlet("proceedButton"));
    }
    if (auto capture = user.waitForScreen<kavori::LMDocsViewController>("the document capture screen")) {
        if (frameTheCard(context, *capture)) {
            user.snapshot("document-capture");
            user.tap(*capture, Control::action("captureTapped:"));
        }
    }
    // The review screen comes up once the picture is cropped and saved.
    std::shared_ptr<kavori::LMDocReviewViewController> review;
    // `review` is set anew on each poll and keeps the last screen seen. It must be visible with no
    // transition running before the wait accepts it, so that the snapshot and the tap meet a
    // settled screen.
    user.waitUntil("the review screen or the host's completion", [&] {
        review = std::dynamic_pointer_cast<kavori::LMDocReviewViewController>(user.window()->topViewController());
        return ended() || (review && review->isVisible() && !uikit::UIViewController::isTransitionRunning());
    }, 20);
    // The flow may have ended while the review was still on top; there is then nothing left to
    // continue.
    if (review && !ended()) {
        user.snapshot("document-review");
        user.tap(*review, Control::outlet("continueButton"));
    }
    user.waitUntil("the document flow's completion", ended, 10);

    const auto uri = stringAt(completion.result(), "imageUri");
    if (!completion.arrived()) {
        // The wait has said what was missing.
    } else if (completion.error()) {
        user.fail("the document flow ended with " + describe(*completion.error()));
    } else if (!uri) {
        user.fail("the document flow's result has no \"imageUri\"");
    } else {
        const std::string file = describeCapturedFile(*uri);
        out << "  " << std::filesystem::path(*uri).filename().string() << ": " << file << '\n';
        if (file.find(" JPEG") == std::string::npos) user.fail("the document flow's file " + *uri + " " + file);
    }
    // Must run before the outcome is built, since it can add failures of its own, such as a second
    // completion. Its return value can be ignored because `user.failed()` is read right after.
    finishFlow(context, completion, "document flow");
    return {!user.failed(), completion.result()};
}

}  // namespace sample_host
