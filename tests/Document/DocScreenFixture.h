#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/GlobalMethods.h"
#include "Core/KavoriSDK.h"
#include "Core/LMDocConfig.h"
#include "Document/LMDocCamera.h"
#include "Document/LMDocInstructionsViewController.h"
#include "Document/LMDocReviewViewController.h"
#include "Document/LMDocsViewController.h"
#include "Network/ServiceFixture.h"
#include "support/HostCalls.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/DeterministicQueues.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "imageio/JPEGCodec.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace kavori::testing {

// A phone-sized window (375 x 812) with a host screen, the host's side of a document
// flow, a Documents folder and a host bundle of the test's own, the analytics sink of
// the local service, and fresh scripted cameras whose queues run on the main run loop
// (made before any screen, so the camera views' queues are deterministic too).
class DocScreenFixture : public ServiceFixture {
protected:
    void SetUp() override {
        avfoundation::CaptureBackends::use(backend);
        ServiceFixture::SetUp();
        previousMain_ = foundation::Bundle::main()->bundlePath();
        foundation::Bundle::setMain(hostBundle.path());
        foundation::FileManager::defaultManager().setDocumentsDirectory(documents.path());
        window = uikit::UIWindow::make();
        host = std::make_shared<uikit::UIViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        // Screens left on the window go before the next test.
        if (host->presentedViewController()) host->dismiss(false);
        settle();
        foundation::Bundle::setMain(previousMain_);
        ServiceFixture::TearDown();
        avfoundation::CaptureBackends::reset();
        uikit::UIDevice::current().setOrientation(uikit::UIDeviceOrientation::portrait);
        uikit::UIApplication::shared().setStatusBarOrientation(uikit::UIInterfaceOrientation::portrait);
    }

    // The host's localisation table.
    void localize(const std::map<std::string, std::string>& texts) {
        std::ofstream out(hostBundle.path() / "Localizable.strings");
        for (const auto& [key, value] : texts) out << '"' << key << "\" = \"" << value << "\";\n";
        out.close();
        foundation::Bundle::setMain(hostBundle.path());
    }

    HostCompletionHandler recorder() { return recordHostCalls(recorded_, window); }

    void start() {
        LMDocsViewController::start(host, config, recorder());
        settle();
    }

    // Runs posted tasks and lets every transition end (each takes 0.3 s on the manual clock).
    static void settle() {
        auto& loop = foundation::RunLoop::main();
        for (int i = 0; i < 6; ++i) {
            loop.runUntilIdle();
            loop.advance(foundation::seconds(0.35));
        }
        loop.runUntilIdle();
    }

    template <class Screen>
    std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(window->topViewController());
    }
    std::shared_ptr<LMDocsViewController> capture() const { return top<LMDocsViewController>(); }
    std::shared_ptr<LMDocCamera> camera() const {
        auto screen = capture();
        return screen ? screen->lmDocCamera.lock() : nullptr;
    }

    static bool cameraRunning(const LMDocCamera& camera) { return camera.captureSession->isRunning(); }

    // A JPEG of width x height pixels saved as the camera saves its crops.
    std::string savedPicture(int width, int height) const {
        cv::Mat pixels(height, width, CV_8UC4, cv::Scalar(40, 120, 200, 255));
        auto jpeg = imageio::JPEGCodec::encode(*graphics::UIImage::make(pixels), 0.9);
        EXPECT_TRUE(jpeg);
        return GlobalMethods::shared().saveImage(jpeg ? *jpeg : foundation::Bytes{}, std::nullopt);
    }

    static foundation::Dictionary imageResult(const std::string& path) { return {{"imageUri", path}}; }

    std::vector<foundation::Dictionary> events(const std::string& name) const { return trackedEvents(name); }
    // Waits (bounded) until `count` events `name` have arrived, then a little longer for
    // any that should not; returns those that arrived.
    std::vector<foundation::Dictionary> awaitEvents(const std::string& name, std::size_t count) const {
        EXPECT_TRUE(waitFor([&] { return events(name).size() >= count; }))
            << count << " x " << name << " never arrived";
        drainMain(std::chrono::milliseconds(100));
        return events(name);
    }

    std::unique_ptr<foundation::DeterministicQueues> deterministic = std::make_unique<foundation::DeterministicQueues>();
    std::shared_ptr<avfoundation::ScriptedCaptureBackend> backend =
        std::make_shared<avfoundation::ScriptedCaptureBackend>();
    std::shared_ptr<uikit::UIWindow> window;
    std::shared_ptr<uikit::UIViewController> host;
    std::shared_ptr<LMDocConfig> config = std::make_shared<LMDocConfig>();
    // What the host's completion received, with the screen on top at each call.
    std::shared_ptr<std::vector<HostCall>> recorded_ = std::make_shared<std::vector<HostCall>>();
    std::vector<HostCall>& calls = *recorded_;
    TempDir documents;
    TempDir hostBundle;

private:
    std::filesystem::path previousMain_;
};

}  // namespace kavori::testing
