#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/KavoriSDK.h"
#include "Core/LMFaceConfig.h"
#include "Face/LMFaceInstructionsViewController.h"
#include "Face/LMFaceViewController.h"
#include "Network/ServiceFixture.h"
#include "support/HostCalls.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/Base64.h"
#include "foundation/Bundle.h"
#include "foundation/DeterministicQueues.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace foundation {
// Values print as their JSON in failure messages.
inline void PrintTo(const Value& value, std::ostream* out) { *out << value.toJSON().value_or("<not JSON>"); }
}  // namespace foundation

namespace kavori::testing {

// A liveness reply as the service gives it for a good selfie.
inline const std::string kLiveReply =
    R"({"requestId":"r-7","result":{"liveness-score":"0.9731","to-be-reviewed":"no","live":"yes"}})";

struct HostScreen : uikit::UIViewController {
    std::string className() const override { return "HostScreen"; }
};

// A host application with a window, the scripted cameras on deterministic queues, the
// local verification service, its own Documents folder and localisation table.
class FaceScreenFixture : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        backend = std::make_shared<avfoundation::ScriptedCaptureBackend>();
        avfoundation::CaptureBackends::use(backend);
        foundation::FileManager::defaultManager().setDocumentsDirectory(documents.path());
        writeStrings("");
        window = uikit::UIWindow::make();
        host = std::make_shared<HostScreen>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        LMFaceViewController::shouldMakeFaceMatchCall = false;
        LMFaceViewController::documentForFaceMatch.reset();
    }

    void TearDown() override {
        // Dismiss whatever is still up so that no camera keeps running into the next test.
        if (host->presentedViewController()) host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
        window.reset();
        host.reset();
        avfoundation::CaptureBackends::reset();
        LMFaceViewController::shouldMakeFaceMatchCall = false;
        LMFaceViewController::documentForFaceMatch.reset();
        ServiceFixture::TearDown();
    }

    // The host's localisation table (Localizable.strings of the main bundle).
    void writeStrings(const std::string& strings) {
        std::ofstream(hostBundle.path() / "Localizable.strings") << strings;
        std::ofstream(hostBundle.path() / "Info.json") << R"({"CFBundleName":"Face Host"})";
        foundation::Bundle::setMain(hostBundle.path());
    }

    HostCompletionHandler recorder() { return recordHostCalls(recorded_, window); }

    // Starts the flow and lets the presentation finish.
    void start(const std::shared_ptr<LMFaceConfig>& config) {
        LMFaceViewController::start(host, config, recorder());
        advance(0.5);
    }

    std::shared_ptr<LMFaceViewController> faceScreen() const {
        auto top = window->topViewController();
        return std::dynamic_pointer_cast<LMFaceViewController>(top);
    }

    // Moves the manual clock (frames, timers, transitions) and runs what fell due.
    static void advance(double seconds) { foundation::RunLoop::main().advance(foundation::seconds(seconds)); }

    // Lets a few camera frames through so that detection settles.
    static void frames(int count = 6) { advance(count / 30.0 + 0.001); }

    // Runs the main loop until the host has been called `count` times (network replies
    // arrive in real time), then a little longer to catch one more.
    void awaitCalls(std::size_t count) {
        EXPECT_TRUE(runMainUntil([&] { return calls.size() >= count; })) << "the host was not called in time";
        drainMain(std::chrono::milliseconds(100));
        EXPECT_EQ(calls.size(), count);
    }

    // The analytics events named `name` that reached the sink, decoded.
    std::vector<foundation::Dictionary> events(const std::string& name) const {
        std::vector<foundation::Dictionary> found;
        for (const auto& request : service.requests("/track")) {
            auto bytes = foundation::base64Decode(request.query.at("data"));
            if (!bytes) continue;
            auto event = foundation::Value::parseJSON(std::string(bytes->begin(), bytes->end()));
            if (!event || !event->dictionary()) continue;
            const foundation::Dictionary& e = *event->dictionary();
            if (e.count("event") && e.at("event") == foundation::Value(name)) {
                found.push_back(*e.at("properties").dictionary());
            }
        }
        return found;
    }
    // Waits for `count` events of that name to reach the sink.
    std::vector<foundation::Dictionary> awaitEvents(const std::string& name, std::size_t count = 1) {
        EXPECT_TRUE(waitFor([&] { return events(name).size() >= count; })) << name << " never arrived";
        return events(name);
    }

public:
    foundation::DeterministicQueues deterministic;
    std::shared_ptr<avfoundation::ScriptedCaptureBackend> backend;
    TempDir documents;
    TempDir hostBundle;
    std::shared_ptr<uikit::UIWindow> window;
    std::shared_ptr<HostScreen> host;
    // What the host's completion received, with the screen on top at each call.
    std::shared_ptr<std::vector<HostCall>> recorded_ = std::make_shared<std::vector<HostCall>>();
    std::vector<HostCall>& calls = *recorded_;
};

}  // namespace kavori::testing
