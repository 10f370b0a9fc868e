#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Core/KavoriSDK.h"
#include "Core/LMDocConfig.h"
#include "Document/LMDocCamera.h"
#include "Document/LMDocInstructionsViewController.h"
#include "Document/LMDocReviewViewController.h"
#include "Document/LMDocsViewController.h"
#include "foundation/RunLoop.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace kavori::testing {

// One call of the host's completion.
struct HostCall {
    std::optional<foundation::Error> error;
    std::optional<foundation::Dictionary> result;
    std::shared_ptr<uikit::UIViewController> presenting;
    // Which screens were on the window when the host heard of the flow.
    std::shared_ptr<uikit::UIViewController> topScreen;
};

// A phone-sized window with a host screen, and the host's side of a document flow.
class DocScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = uikit::UIWindow::make();
        host = std::make_shared<uikit::UIViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        // Screens left on the window go before the next test.
        if (host->presentedViewController()) host->dismiss(false);
        settle();
    }

    static void initialize() {
        KavoriSDK::initialize("sample-app", "sample-key", KavoriParams::Region::asiaPacific,
                              KavoriParams::Product::product0);
    }

    HostCompletionHandler recorder() {
        return [this](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                      std::shared_ptr<uikit::UIViewController> presenting) {
            calls.push_back({std::move(error), std::move(result), std::move(presenting), window->topViewController()});
        };
    }

    void start() { LMDocsViewController::start(host, config, recorder()); settle(); }

    // Runs posted tasks and lets every transition end (each takes 0.3 s on the manual clock).
    static void settle() {
        auto& loop = foundation::RunLoop::main();
        for (int i = 0; i < 8; ++i) loop.advance(foundation::seconds(0.35));
        loop.runUntilIdle();
    }

    template <class Screen>
    std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(window->topViewController());
    }
    std::shared_ptr<LMDocsViewController> capture() const { return top<LMDocsViewController>(); }

    std::shared_ptr<uikit::UIWindow> window;
    std::shared_ptr<uikit::UIViewController> host;
    std::shared_ptr<LMDocConfig> config = std::make_shared<LMDocConfig>();
    std::vector<HostCall> calls;
};

}  // namespace kavori::testing
