// Resident memory a host keeps once a flow is over, under the default allocator: the
// flows run on the scripted cameras as a host runs them (started from its screen,
// dismissed by it when they end), the camera queues and the clock on the main run loop.
// The floor of each is a first flow that captured nothing, which loads all that any
// screen loads once (storyboard, fonts, images, code); kept_MB is what a flow with
// captures keeps beyond it (goal: under 10 MB).
//
//   BM_MemoryAfterDocumentFlow  20 captures of the scripted back camera's 1920 x 1080
//                               stills, then the host dismisses the capture screen
//   BM_MemoryAfterFaceFlow      a capture of the scripted face, without liveness
//   BM_MemoryAfter12MPCapture   the camera views alone: one 12 MP still through the
//                               document camera and one 12 MP frame through the face
//                               camera, each then stopped outside any screen and let
//                               go, beside a first capture of a small picture
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "Core/KavoriSDK.h"
#include "Core/LMDocConfig.h"
#include "Core/LMFaceConfig.h"
#include "Document/LMDocCamera.h"
#include "Document/LMDocsViewController.h"
#include "Face/LMFaceViewController.h"
#include "Face/LMFrCameraParent.h"
#include "avfoundation/CMSampleBuffer.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/DeterministicQueues.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "imageio/JPEGCodec.h"
#include "support/ResidentMemory.h"
#include "uikit/UIButton.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace {

using kavori::benchmarks::residentMegabytes;

// A host application: a window with its own screen, the SDK initialised, scripted
// cameras, a Documents folder of its own. Analytics go to a plain-HTTP address, which
// the SDK refuses without sending anything.
class Host {
public:
    static Host& shared() {
        static Host* host = new Host();
        return *host;
    }

    // Runs posted tasks and lets transitions (0.3 s each on the manual clock) and frames go by.
    static void settle(int rounds = 6) {
        auto& loop = foundation::RunLoop::main();
        for (int i = 0; i < rounds; ++i) {
            loop.runUntilIdle();
            loop.advance(foundation::seconds(0.35));
        }
        loop.runUntilIdle();
    }

    template <class Screen>
    std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(window_->topViewController());
    }

    void endFlow() {
        if (screen->presentedViewController()) screen->dismiss(false);
        settle();
    }

    const std::shared_ptr<avfoundation::ScriptedCaptureBackend> backend =
        std::make_shared<avfoundation::ScriptedCaptureBackend>();
    const std::shared_ptr<uikit::UIViewController> screen = std::make_shared<uikit::UIViewController>();
    const std::filesystem::path documents = std::filesystem::temp_directory_path() /
                                            ("kavori-flow-benchmark-" + std::to_string(::getpid()));

private:
    Host() {
        foundation::RunLoop::main().useManualClock();
        ::setenv("KAVORI_ANALYTICS_TRACK_URL", "http://127.0.0.1:9/track", 1);
        avfoundation::CaptureBackends::use(backend);
        std::filesystem::create_directories(documents);
        foundation::FileManager::defaultManager().setDocumentsDirectory(documents);
        window_ = uikit::UIWindow::make();
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        kavori::KavoriSDK::initialize("benchmark-app", "benchmark-key", kavori::KavoriParams::Region::asiaPacific,
                                      kavori::KavoriParams::Product::product0);
        settle();
    }

    std::unique_ptr<foundation::DeterministicQueues> queues_ = std::make_unique<foundation::DeterministicQueues>();
    std::shared_ptr<uikit::UIWindow> window_;
};

// The saved file goes at once: only memory is measured.
void removeSaved(const std::optional<foundation::Dictionary>& result, const char* key) {
    const foundation::Value* uri = result ? foundation::find(*result, key) : nullptr;
    if (uri && uri->string()) std::filesystem::remove(*uri->string());
    if (uri && uri->array())
        for (const auto& path : *uri->array())
            if (path.string()) std::filesystem::remove(*path.string());
}

// A document flow with `captures` pictures; the number of results the host received.
int documentFlow(int captures) {
    Host& host = Host::shared();
    int results = 0;
    kavori::LMDocsViewController::start(host.screen, std::make_shared<kavori::LMDocConfig>(),
                                        [&](auto error, auto result, auto) {
                                            if (!error) ++results;
                                            removeSaved(result, "imageUri");
                                        });
    Host::settle();
    for (int i = 0; i < captures; ++i) {
        if (auto screen = host.top<kavori::LMDocsViewController>()) screen->captureTapped(nullptr);
        Host::settle(2);
    }
    host.endFlow();
    return results;
}

// A face flow without liveness: the default scene's face in the circle, `captures`
// taps of the capture button.
int faceFlow(int captures) {
    Host& host = Host::shared();
    auto config = std::make_shared<kavori::LMFaceConfig>();
    config->setLivenessMode(kavori::KavoriParams::LivenessMode::none);
    int results = 0;
    kavori::LMFaceViewController::start(host.screen, config, [&](auto error, auto result, auto) {
        if (!error) ++results;
        removeSaved(result, "imageUri");
    });
    Host::settle();
    for (int i = 0; i < captures; ++i) {
        auto screen = host.top<kavori::LMFaceViewController>();
        auto button = screen ? screen->captureButton.lock() : nullptr;
        if (button && button->isEnabled()) button->simulateTap();
        Host::settle(2);
    }
    host.endFlow();
    return results;
}

template <class Flow>
void memoryAfterFlow(benchmark::State& state, Flow flow, int captures) {
    for (auto _ : state) {
        if (flow(0) != 0) state.SkipWithError("the first flow reported a capture");
        const double floor = residentMegabytes();
        const int results = flow(captures);
        const double after = residentMegabytes();
        if (results != captures) state.SkipWithError("not every capture reached the host");
        state.counters["rss_first_flow_MB"] = floor;
        state.counters["rss_after_MB"] = after;
        state.counters["kept_MB"] = after - floor;
    }
}

void BM_MemoryAfterDocumentFlow(benchmark::State& state) { memoryAfterFlow(state, documentFlow, 20); }
BENCHMARK(BM_MemoryAfterDocumentFlow)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MemoryAfterFaceFlow(benchmark::State& state) { memoryAfterFlow(state, faceFlow, 1); }
BENCHMARK(BM_MemoryAfterFaceFlow)->Iterations(1)->Unit(benchmark::kSecond);

// The camera views, with their processing in reach.
class DocumentCamera : public kavori::LMDocCamera {
public:
    using LMDocCamera::LMDocCamera;
    using LMDocCamera::processCapturedImage;
};

class FaceCamera : public kavori::LMFrCameraParent {
public:
    using LMFrCameraParent::LMFrCameraParent;
    using LMFrCameraParent::processCapturedImage;
};

graphics::UIImageRef photoLike(int width, int height) {
    cv::Mat bgr(height, width, CV_8UC3);
    cv::randu(bgr, 0, 255);
    cv::GaussianBlur(bgr, bgr, {9, 9}, 3);
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return graphics::UIImage::make(bgra);
}

// The still through the document camera, which then stops outside any screen and goes.
void documentCapture(const foundation::Bytes& jpeg) {
    {
        auto camera = std::make_shared<DocumentCamera>(graphics::CGRect{0, 0, 375, 812});
        camera->startCamera([](auto, auto result) { removeSaved(result, "imageUri"); });
        Host::settle(1);
        camera->processCapturedImage(avfoundation::CMSampleBuffer::makeStill(jpeg, {{"Orientation", 1}}, {}),
                                     {375, 812}, {{20, 300}, {335, 209.375}});
        Host::settle(1);
        camera->stopCamera();
    }
    Host::settle(1);
}

// The frame through the face camera's preparation (with the liveness crops) and saving,
// then a stop outside any screen, and the camera goes.
void faceCapture(const graphics::UIImage& picture) {
    {
        auto camera = std::make_shared<FaceCamera>(graphics::CGRect{0, 0, 375, 812});
        camera->completionHandler = [](auto, auto result) { removeSaved(result, "imageUri"); };
        camera->startCamera();
        Host::settle(1);
        camera->metaObjCount->setValue(1);
        const kavori::LMFrCameraParent::CaptureContext context{{0, 0, 375, 812}, {100, 250, 175, 175}, true, true,
                                                               false};
        camera->processCapturedImage(picture.withOrientation(picture.imageOrientation()), std::nullopt, nullptr,
                                     context);
        Host::settle(1);
        camera->stopCamera();
    }
    Host::settle(1);
}

// A first capture of a small picture, then the 12 MP one; the pictures (and the still's
// JPEG) are made first and held throughout, as the camera holds what it delivers.
template <class Input, class Capture>
void memoryAfterCapture(benchmark::State& state, const Input& small, const Input& large, Capture capture) {
    for (auto _ : state) {
        capture(small);
        const double floor = residentMegabytes();
        capture(large);
        const double after = residentMegabytes();
        state.counters["rss_first_capture_MB"] = floor;
        state.counters["rss_after_MB"] = after;
        state.counters["kept_MB"] = after - floor;
    }
}

void BM_MemoryAfter12MPCapture(benchmark::State& state) {
    const auto small = photoLike(640, 480), large = photoLike(4032, 3024);
    if (state.range(0) == 1) {
        memoryAfterCapture(state, *small, *large, faceCapture);
    } else {
        memoryAfterCapture(state, *imageio::JPEGCodec::encode(*small, 0.92), *imageio::JPEGCodec::encode(*large, 0.92),
                           documentCapture);
    }
}
BENCHMARK(BM_MemoryAfter12MPCapture)->ArgName("face")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)Host::shared();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Host::shared().documents);
    return 0;
}
