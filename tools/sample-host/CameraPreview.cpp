// The sample host's --camera-preview step: one camera view on a phone-sized window.
#include <KavoriSDK/Document/LMDocCamera.h>
#include <KavoriSDK/Face/LMFrCameraFace.h>

#include "SampleHost.h"
#include "ScriptedScenes.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/RunLoop.h"
#include "uikit/UIWindow.h"
#include "uikit/ViewRenderer.h"

namespace sample_host {

// Sets the scene, starts one camera view, lets the main run loop turn for a second, then renders
// the window and stops the camera. An error the camera reports is printed to `out` but does not
// change the status; only a missing camera or an unwritten picture does.
ExitStatus showCameraPreview(const CameraPreviewRequest& request, const std::filesystem::path& documentImage,
                             std::ostream& out, std::ostream& err) {
    if (!avfoundation::CaptureBackends::useFromEnvironment()) {
        err << "sample-host: KAVORI_CAMERA names no camera that opens\n";
        return kBadInput;
    }
    // The scripted cameras show a face of a size the face camera accepts, and the card.
    std::optional<ScriptedScenes> scenes;
    // With a live backend the cast gives null, no scene is set, and the view shows what that
    // camera films.
    if (auto scripted = std::dynamic_pointer_cast<avfoundation::ScriptedCaptureBackend>(
            avfoundation::CaptureBackends::current())) {
        scripted->setScene(avfoundation::AVCaptureDevicePosition::front,
                           {nullptr, {avfoundation::ScriptedFace{{0.3, 0.38, 0.4, 0.2}}}});
        // If the picture cannot be loaded, `scenes` stays empty and the preview goes on without a
        // card.
        if (auto card = avfoundation::ScriptedCaptureBackend::pictureFromFile(documentImage)) {
            scenes.emplace(scripted, nullptr, card);
            // The rectangle is in fractions of a 1080 x 1920 picture. The card is 900 wide with 90
            // free on each side, and its height keeps the card's own ratio, centred on the middle.
            // A 1200 x 750 card becomes 562.5 high, which is 0.293 of 1920, and its top lies at
            // 0.5 - 281.25 / 1920 = 0.354.
            scenes->showDocument({90.0 / 1080, 0.5 - 450.0 * card->size().height / card->size().width / 1920,
                                  900.0 / 1080, 900.0 * card->size().height / card->size().width / 1920});
        }
    }
    auto window = uikit::UIWindow::make();
    window->setBackgroundColor(graphics::UIColor::black());
    const auto report = [&out](std::optional<foundation::Error> error, std::optional<foundation::Dictionary>) {
        if (error) out << "camera: error " << error->code << " \"" << error->localizedDescription() << "\"\n";
    };
    std::shared_ptr<kavori::LMFrCameraFace> face;
    std::shared_ptr<kavori::LMDocCamera> document;
    // A kind other than "face" gets the document camera. Just one of the two pointers is set, and
    // the later steps test them to know which view to stop.
    if (request.kind == "face") {
        face = kavori::LMFrCameraFace::make(window->bounds());
        face->areaOfInterest = face->bounds();
        window->addSubview(face);
        face->startCamera(report);
    } else {
        document = kavori::LMDocCamera::make(window->bounds());
        window->addSubview(document);
        document->startCamera(report);
        document->updateCameraOrientation();
    }
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runFor(foundation::seconds(1));
    if (face && face->faceFrameView) {
        // The face box is invisible on the face screen; outline it here to show where the face was found.
        face->faceFrameView->layer()->borderColor = graphics::UIColor::yellow();
        const auto box = face->faceFrameView->frame();
        out << "face box: (" << box.origin.x << ", " << box.origin.y << ", " << box.size.width << " x "
            << box.size.height << ")\n";
    }
    // The result is kept rather than acted on at once, so that the camera is stopped and the run
    // loop gets its last turn even when the picture could not be written.
    const bool written = uikit::ViewRenderer::writePNG(*window, request.output, 2);
    if (face) face->stopCamera();
    if (document) document->stopCamera();
    foundation::RunLoop::main().runFor(foundation::seconds(0.1));
    if (!written) {
        err << "sample-host: cannot write " << request.output << '\n';
        return kFlowFailed;
    }
    out << "camera preview written to " << request.output.string() << '\n';
    return kSucceeded;
}

}  // namespace sample_host
