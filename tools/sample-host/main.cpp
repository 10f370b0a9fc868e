// The sample host application: uses the SDK only through its public headers, as a
// host app would. Its default run needs no arguments and no outside network: it starts
// the local verification service on a free loopback port, points the SDK's settings at
// it, and makes a liveness call and a face match with the sample images.
//
//   sample-host [selfie.jpg document.jpg]
//   sample-host --camera-preview face|document out.png   (camera from KAVORI_CAMERA)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <KavoriSDK/Core/KavoriConstants.h>
#include <KavoriSDK/Core/KavoriParams.h>
#include <KavoriSDK/Core/KavoriSDK.h>
#include <KavoriSDK/Core/KavoriSDKVersion.h>
#include <KavoriSDK/Core/LMDocConfig.h>
#include <KavoriSDK/Core/LMFaceConfig.h>
#include <KavoriSDK/Document/LMDocCamera.h>
#include <KavoriSDK/Face/LMFrCameraFace.h>
#include <KavoriSDK/Network/LMNetworkHelper.h>

#include "VerificationService.h"
#include "foundation/DispatchGroup.h"
#include "foundation/DispatchQueue.h"
#include "foundation/RunLoop.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "graphics/Canvas.h"
#include "imageio/JPEGCodec.h"
#include "uikit/UIWindow.h"
#include "uikit/ViewRenderer.h"

using kavori::KavoriParams;

namespace {

foundation::Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return foundation::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string describe(const foundation::Value& value) {
    if (const std::string* s = value.string()) return *s;
    return value.toJSON().value_or("?");
}

void printOutcome(const char* call, const std::optional<foundation::Error>& error,
                  const std::optional<foundation::Dictionary>& result) {
    if (error) {
        std::printf("%s: error %lld \"%s\"\n", call, static_cast<long long>(error->code),
                    error->localizedDescription().c_str());
        return;
    }
    std::printf("%s: success\n", call);
    for (const auto& [key, value] : *result) std::printf("  %s = %s\n", key.c_str(), describe(value).c_str());
}

// What the scripted cameras show in the sample host: the front camera a face of a size
// the face camera accepts, the back camera the sample document lying on a grey table.
void scriptSampleScenes(avfoundation::ScriptedCaptureBackend& backend, const std::string& documentPath) {
    backend.setScene(avfoundation::AVCaptureDevicePosition::front,
                     {nullptr, {avfoundation::ScriptedFace{{0.3, 0.38, 0.4, 0.2}}}});
    auto table = graphics::Canvas::make({1080, 1920}, graphics::Canvas::Opacity::opaque);
    table->fill(graphics::CGRect{0, 0, 1080, 1920}, graphics::UIColor::rgb255(96, 96, 100));
    if (auto card = imageio::JPEGCodec::decode(readFile(documentPath))) {
        const double width = 900, height = width * card->size().height / card->size().width;
        table->draw(*card, graphics::CGRect{90, (1920 - height) / 2, width, height});
    }
    backend.setScene(avfoundation::AVCaptureDevicePosition::back, {table->takeImage(), {}});
}

// Puts a camera view on a phone-sized window, lets the camera (chosen by KAVORI_CAMERA,
// the scripted cameras by default) run for a second and writes the window as a PNG.
int showCameraPreview(const std::string& kind, const std::string& out) {
    if (!avfoundation::CaptureBackends::useFromEnvironment()) {
        std::fprintf(stderr, "sample-host: KAVORI_CAMERA names no camera that opens\n");
        return 1;
    }
    if (auto scripted = std::dynamic_pointer_cast<avfoundation::ScriptedCaptureBackend>(
            avfoundation::CaptureBackends::current())) {
        scriptSampleScenes(*scripted, SAMPLE_HOST_IMAGES_DIR "/document.jpg");
    }
    auto window = uikit::UIWindow::make();
    window->setBackgroundColor(graphics::UIColor::black());
    const auto report = [](std::optional<foundation::Error> error, std::optional<foundation::Dictionary>) {
        if (error) std::printf("camera: error %lld \"%s\"\n", static_cast<long long>(error->code),
                               error->localizedDescription().c_str());
    };
    std::shared_ptr<kavori::LMFrCameraFace> face;
    std::shared_ptr<kavori::LMDocCamera> document;
    if (kind == "face") {
        face = kavori::LMFrCameraFace::make(window->bounds());
        face->areaOfInterest = face->bounds();
        window->addSubview(face);
        face->startCamera(report);
    } else if (kind == "document") {
        document = kavori::LMDocCamera::make(window->bounds());
        window->addSubview(document);
        document->startCamera(report);
        document->updateCameraOrientation();
    } else {
        std::fprintf(stderr, "sample-host: --camera-preview takes face or document\n");
        return 2;
    }
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runFor(foundation::seconds(1));
    if (face && face->faceFrameView) {
        // The face box is invisible on the face screen; outline it here to show where the face was found.
        face->faceFrameView->layer()->borderColor = graphics::UIColor::yellow();
        const auto box = face->faceFrameView->frame();
        std::printf("face box: (%.1f, %.1f, %.1f x %.1f)\n", box.origin.x, box.origin.y, box.size.width,
                    box.size.height);
    }
    const bool written = uikit::ViewRenderer::writePNG(*window, out, 2);
    if (face) face->stopCamera();
    if (document) document->stopCamera();
    foundation::RunLoop::main().runFor(foundation::seconds(0.1));
    if (!written) {
        std::fprintf(stderr, "sample-host: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("camera preview written to %s\n", out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--camera-preview") {
        if (argc != 4) {
            std::fprintf(stderr, "usage: sample-host --camera-preview face|document out.png\n");
            return 2;
        }
        return showCameraPreview(argv[2], argv[3]);
    }
    const std::string selfiePath = argc > 1 ? argv[1] : SAMPLE_HOST_IMAGES_DIR "/selfie.jpg";
    const std::string documentPath = argc > 2 ? argv[2] : SAMPLE_HOST_IMAGES_DIR "/document.jpg";

    // The embedded default: the local stand-in of the verification service, trusted only
    // through the SDK's trust-anchor setting, which like the analytics URL is set before
    // the SDK's first request.
    verification::VerificationService service({.appId = "sample-app", .appKey = "sample-key"});
    if (!service.isRunning()) {
        std::fprintf(stderr, "sample-host: cannot start the local verification service: %s\n", service.error().c_str());
        return 1;
    }
    ::setenv("KAVORI_TRUST_ANCHOR_FILE", service.caFile().c_str(), 1);
    ::setenv("KAVORI_ANALYTICS_TRACK_URL", (service.baseURL() + "/track").c_str(), 1);
    const std::string base = service.baseURL();
    kavori::KavoriConstants::shared().setServiceEndpoints({base, base, base});
    std::printf("local verification service: %s\n", base.c_str());

    std::printf("%s", reinterpret_cast<const char*>(KavoriSDKVersionString));
    std::printf("initialised before initialize(): %s\n", kavori::KavoriSDK::isInitialized() ? "yes" : "no");

    kavori::KavoriSDK::initialize("sample-app", "sample-key", KavoriParams::Region::asiaPacific,
                                  KavoriParams::Product::product0);
    std::printf("initialised: %s\n", kavori::KavoriSDK::isInitialized() ? "yes" : "no");

    kavori::LMDocConfig doc;
    doc.setDocumentType(KavoriParams::DocumentType::passport);
    doc.setShouldShowReviewPage(true);
    doc.setDocCaptureTitle("Scan your passport");
    std::printf("document frame aspect ratio: %.3f\n", doc.getAspectRatio());

    kavori::LMFaceConfig face;
    face.setLivenessMode(KavoriParams::LivenessMode::textureLiveness);
    face.setShouldOptimizeLivenessCall(false);
    face.setClientID("sample-client");
    face.setLivenessAPIParameters({{"channel", "sample-host"}});
    face.setLivenessAPIHeaders({{"X-Sample-Trace", "trace-1"}});
    std::printf("face liveness mode: %lld\n", static_cast<long long>(KavoriParams::rawValue(face.livenessMode)));

    // URL choice by region, shown on the endpoints fixed at build time.
    kavori::KavoriConstants::shared().setServiceEndpoints(kavori::KavoriConstants::buildTimeEndpoints());
    for (std::int64_t region : {1, 0}) {
        kavori::KavoriSDK::initialize("sample-app", "sample-key", region, 0);
        const auto& constants = kavori::KavoriConstants::shared();
        std::printf("region %lld: liveness %s\n          crops %s\n          verifyPair %s\n",
                    static_cast<long long>(region), constants.getLivenessURL(false).c_str(),
                    constants.getLivenessURL(true).c_str(), constants.getVerifyPairURL().c_str());
    }

    if (auto code = KavoriParams::getError(103)) {
        std::printf("error 103: %s\n", KavoriParams::defaultMessage(*code).c_str());
    }
    std::printf("error 7 is %s\n", KavoriParams::getError(7) ? "known" : "not an SDK error");
    kavori::KavoriConstants::shared().setServiceEndpoints({base, base, base});

    // The liveness exchange and the face match, at the same time under one group, as the
    // face screen makes them.
    const foundation::Bytes selfie = readFile(selfiePath);
    const foundation::Bytes document = readFile(documentPath);
    std::printf("selfie %s (%zu bytes), document %s (%zu bytes)\n", selfiePath.c_str(), selfie.size(),
                documentPath.c_str(), document.size());

    foundation::DispatchGroup group;
    bool finished = false;
    group.enter();
    kavori::LMNetworkHelper::shared().makeLivenessCall(
        kavori::KavoriConstants::shared().getLivenessURL(false), {{"fullImageData", selfie}}, face.clientID,
        face.livenessParameters, face.livenessHeaders, face.shouldUseBackCamera,
        [&group](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result) {
            printOutcome("liveness", error, result);
            group.leave();
        });
    group.enter();
    kavori::LMNetworkHelper::shared().makeFaceMatchCall(
        document, selfie, [&group](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result) {
            printOutcome("face match", error, result);
            if (result) {
                const foundation::Value* match = foundation::find(*result, "match");
                std::printf("  faceMatchSuccessful = %s\n",
                            match && match->string() && *match->string() == "yes" ? "true" : "false");
            }
            group.leave();
        });
    group.notify(foundation::DispatchQueue::main(), [&finished] { finished = true; });
    if (!foundation::RunLoop::main().runUntil([&] { return finished; }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "sample-host: the service did not answer in time\n");
        return 1;
    }

    // Analytics events are sent and forgotten; give them a moment to reach the local sink.
    foundation::RunLoop::main().runUntil([&] { return service.requestCount("/track") >= 3; }, std::chrono::seconds(2));
    std::printf("analytics events received by the local sink: %zu\n", service.requestCount("/track"));
    return 0;
}
