// How a face flow ends: what happened before, what the user does, what the host hears,
// which events are sent and which screens remain. A report the host already had is not
// repeated and nothing follows the close; everything else reaches the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Face/FaceScreenFixture.h"
#include "Face/LMFrCameraFace.h"
#include "foundation/RunLoop.h"
#include "uikit/UIButton.h"

namespace {

using foundation::Value;
using kavori::KavoriParams;
using kavori::LMFaceConfig;
using kavori::LMFaceViewController;
using kavori::testing::kLiveReply;

// One call the host heard: its error code (0 for none) and whether a result came.
struct Heard {
    std::int64_t code;
    bool result;
    friend bool operator==(const Heard&, const Heard&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Heard& h) {
        return out << "{" << h.code << (h.result ? ", result}" : ", none}");
    }
};

class FaceFlowEndTest : public kavori::testing::FaceScreenFixture {
public:
    using EventCounts = ServiceFixture::EventCounts;
    using FaceScreenFixture::awaitCalls;
    using ServiceFixture::service;

    void SetUp() override {
        FaceScreenFixture::SetUp();
        initialize();
        // Its event reaches the sink before any row counts.
        eventsSince({}, {{"SDK Initialized", 1}});
    }

    std::shared_ptr<LMFaceViewController> open(KavoriParams::LivenessMode mode) {
        auto config = std::make_shared<LMFaceConfig>();
        config->setLivenessMode(mode);
        config->setShouldReturnFullImageUri(true);
        start(config);
        frames();
        return faceScreen();
    }

    void capture() {
        auto button = screen->captureButton.lock();
        ASSERT_TRUE(button && button->isEnabled());
        ASSERT_TRUE(button->simulateTap());
        frames(3);
        foundation::RunLoop::main().runUntilIdle();
        if (screen->finalResult) saved = {pathOf("imageUri"), pathOf("fullImageUri")};
    }

    // The face screen with texture liveness and a capture taken, the liveness call
    // answered with `reply`.
    void captureAnswered(verification::VerificationService::Outcome reply) {
        service.script("/v1/photo/liveness", std::move(reply));
        screen = open(KavoriParams::LivenessMode::textureLiveness);
        capture();
    }

    std::string pathOf(const char* key) const { return firstPath(*screen->finalResult, key); }

    // The path under key: a text, or the first of an array.
    static std::string firstPath(const foundation::Dictionary& result, const char* key) {
        const Value* v = foundation::find(result, key);
        if (v && v->array() && !v->array()->empty()) v = &v->array()->front();
        return v && v->string() ? *v->string() : "";
    }

    void close() {
        auto button = std::dynamic_pointer_cast<uikit::UIButton>(screen->view()->viewWithIdentifier("close"));
        ASSERT_TRUE(button);
        // The action itself: the processing overlay takes the touches meant for the button.
        ASSERT_TRUE(screen->performAction("closeTapped:", button));
    }

    std::vector<Heard> heard() const {
        std::vector<Heard> found;
        for (const auto& call : calls) found.push_back({call.error ? call.error->code : 0, call.result.has_value()});
        return found;
    }

    std::shared_ptr<LMFaceViewController> screen;
    // The selfie and the full image of the capture.
    std::pair<std::string, std::string> saved;
    // A camera report held back by the row, to be delivered when it says.
    std::function<void()> lateReport;
};

using EventCounts = FaceFlowEndTest::EventCounts;

struct EndRow {
    const char* name;
    std::function<void(FaceFlowEndTest&)> before;  // from the face screen on top
    std::function<void(FaceFlowEndTest&)> user;
    std::vector<Heard> hears;
    EventCounts events;
    bool screenRemains;
    bool filesKept;  // the capture's files, when there was one
};

TEST_F(FaceFlowEndTest, EachEndAsATableRow) {
    const EndRow rows[] = {
        {"camera access denied (both starts refuse); the user closes",
         [](FaceFlowEndTest& t) {
             t.backend->setAuthorization(avfoundation::AVAuthorizationStatus::denied);
             t.screen = t.open(KavoriParams::LivenessMode::textureLiveness);
         },
         [](FaceFlowEndTest& t) { t.close(); },
         {{4, false}, {3, false}},
         {{"Face Capture Launched", 1}, {"Face Capture Failed", 2}, {"Face Capture Dismissed", 1}},
         false, true},
        {"a failed liveness call; the user closes",
         [](FaceFlowEndTest& t) {
             t.captureAnswered({.status = 500, .body = "{}"});
             t.awaitCalls(1);
         },
         [](FaceFlowEndTest& t) { t.close(); },
         // The selfie and the full image are gone with the failure: the close hands no paths.
         {{104, false}, {3, false}},
         {{"Face Capture Launched", 1}, {"Face Capture Completed", 1}, {"Liveness Call Failed", 1},
          {"Face Capture Dismissed", 1}},
         false, false},
        {"a liveness call under way; the user closes, then the reply arrives",
         [](FaceFlowEndTest& t) { t.captureAnswered({.body = kLiveReply, .delay = std::chrono::milliseconds(300)}); },
         [](FaceFlowEndTest& t) { t.close(); },
         // The close hands the capture's paths; the late reply is sent as an event only.
         {{3, true}},
         {{"Face Capture Launched", 1}, {"Face Capture Completed", 1}, {"Face Capture Dismissed", 1},
          {"Liveness Call Completed", 1}},
         false, true},
        {"a liveness call under way; the user closes, then the call fails",
         [](FaceFlowEndTest& t) {
             t.captureAnswered({.status = 500, .body = "{}", .delay = std::chrono::milliseconds(300)});
         },
         [](FaceFlowEndTest& t) { t.close(); },
         // The close handed the files over: the failure that follows leaves them.
         {{3, true}},
         {{"Face Capture Launched", 1}, {"Face Capture Completed", 1}, {"Face Capture Dismissed", 1},
          {"Liveness Call Failed", 1}},
         false, true},
        {"a still under way when the user closes; its picture arrives after the close",
         [](FaceFlowEndTest& t) {
             t.screen = t.open(KavoriParams::LivenessMode::textureLiveness);
             auto camera = t.screen->lmfrCamera.lock();
             ASSERT_TRUE(camera);
             // The camera's report is held back until after the close.
             camera->completionHandler = [&t, toScreen = camera->completionHandler](auto error, auto report) {
                 if (report) t.saved = {t.firstPath(*report, "imageUri"), t.firstPath(*report, "fullImageUri")};
                 t.lateReport = [=] { toScreen(error, report); };
             };
             t.capture();
             ASSERT_TRUE(t.lateReport);
         },
         [](FaceFlowEndTest& t) {
             t.close();
             t.lateReport();
             foundation::RunLoop::main().runUntilIdle();
         },
         // No exchange starts for it ("Liveness Call ..." would follow) and its files go.
         {{3, false}},
         {{"Face Capture Launched", 1}, {"Face Capture Completed", 1}, {"Face Capture Dismissed", 1}},
         false, false},
        {"a result without liveness; the user closes twice",
         [](FaceFlowEndTest& t) {
             t.screen = t.open(KavoriParams::LivenessMode::none);
             t.capture();
         },
         [](FaceFlowEndTest& t) {
             t.close();
             t.close();
         },
         {{0, true}, {3, true}},
         {{"Face Capture Launched", 1}, {"Face Capture Completed", 1}, {"Face Capture Dismissed", 2}},
         false, true},
    };
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        saved = {};
        lateReport = nullptr;
        backend->setAuthorization(avfoundation::AVAuthorizationStatus::authorized);
        const EventCounts before = eventCounts();
        row.before(*this);
        ASSERT_TRUE(screen);
        row.user(*this);
        awaitCalls(row.hears.size());
        EXPECT_EQ(heard(), row.hears);
        for (const auto& call : calls) EXPECT_EQ(call.presenting, screen);
        EXPECT_EQ(eventsSince(before, row.events), row.events);
        EXPECT_EQ(heard(), row.hears) << "nothing more after the events";
        advance(0.5);
        EXPECT_EQ(window->topViewController() == screen, row.screenRemains);
        for (const auto& path : {saved.first, saved.second}) {
            if (!path.empty()) {
                EXPECT_EQ(std::filesystem::exists(path), row.filesKept) << path;
            }
        }
        if (host->presentedViewController()) host->dismiss(false);
        screen.reset();
        foundation::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
