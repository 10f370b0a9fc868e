// The face capture screen on the scripted camera, the manual clock and the local
// verification service: entry, texts, feedback, capture, the liveness exchange, the
// camera switch, close and the analytics events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "Face/FaceScreenFixture.h"
#include "Face/LMFrCameraFace.h"
#include "UI/LMFaceDescriptionLabel.h"
#include "UI/LMInstructionsProceedButton.h"
#include "UI/PortholeView.h"
#include "avfoundation/AVCaptureDeviceInput.h"
#include "avfoundation/AVCaptureSession.h"
#include "imageio/JPEGCodec.h"
#include "uikit/ToastView.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UIVisualEffectView.h"

namespace {

using foundation::Dictionary;
using foundation::Value;
using kavori::KavoriParams;
using kavori::LMFaceConfig;
using kavori::LMFaceViewController;
using Position = avfoundation::AVCaptureDevicePosition;
using Service = verification::VerificationService;
using kavori::testing::drainMain;
using kavori::testing::waitFor;

using kavori::testing::kLiveReply;

// Carries the steps the tests share: config() builds the settings, open() shows the screen and
// runs the camera, capture() takes a picture, and awaitCalls() waits for the host's callback,
// recorded in calls. The service's request record, the screen's static face-match settings and the
// global camera flag outlive a single screen, so tests that loop over rows reset them or compare
// against an earlier count.
class FaceScreenTest : public kavori::testing::FaceScreenFixture {
protected:
    void SetUp() override {
        FaceScreenFixture::SetUp();
        initialize();
    }

    // Liveness is off unless a test asks for it, which keeps the service out of the flow. The
    // client ID set here is the one the request and analytics checks look for.
    static std::shared_ptr<LMFaceConfig> config(KavoriParams::LivenessMode mode = KavoriParams::LivenessMode::none) {
        auto c = std::make_shared<LMFaceConfig>();
        c->setLivenessMode(mode);
        c->setClientID("client-9");
        return c;
    }

    // Starts the face screen and lets the camera see the default scene's face.
    std::shared_ptr<LMFaceViewController> open(const std::shared_ptr<LMFaceConfig>& c) {
        start(c);
        auto screen = faceScreen();
        // A non-fatal check, because gtest's fatal ones need a function returning void. With no
        // face screen on top, the caller receives null.
        EXPECT_TRUE(screen) << "the face screen is not on top";
        frames();
        return screen;
    }

    static std::string guidance(const LMFaceViewController& screen) {
        return screen.descriptionLabel.lock()->text().value_or("");
    }

    // Taps capture and lets the still image be taken, prepared and saved.
    static void capture(LMFaceViewController& screen) {
        auto button = screen.captureButton.lock();
        ASSERT_TRUE(button->isEnabled()) << "no face in place: " << guidance(screen);
        ASSERT_TRUE(button->simulateTap());
        frames(3);
        // Runs what the capture has queued on the main loop. A service reply may still be
        // outstanding afterwards, so tests wait for the outcome with awaitCalls().
        foundation::RunLoop::main().runUntilIdle();
    }

    // Gives an empty string for a missing key or a value that is no string, so a later file check
    // fails instead of the lookup crashing.
    static std::string pathOf(const Dictionary& result, const std::string& key) {
        const Value* v = foundation::find(result, key);
        return v && v->string() ? *v->string() : "";
    }
};

TEST_F(FaceScreenTest, EntryPresentsTheCaptureScreenOrTheInstructionsFirst) {
    struct Row {
        const char* name;
        bool instructions;
        bool backCamera;
        bool useFrontCameraAfter;
    };
    const Row rows[] = {
        {"capture screen, front camera", false, false, true},
        {"capture screen, back camera", false, true, false},
        {"instructions first leave the flag as it was", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The flag is global and the back-camera row leaves it false. Setting it to true first
        // lets the third row show that the instructions route does not write it, even with the
        // back camera configured.
        kavori::useFrontCamera = true;
        auto c = config();
        c->setShouldShowInstructionsPage(row.instructions);
        c->setShouldUseBackCamera(row.backCamera);
        start(c);
        auto top = window->topViewController();
        EXPECT_EQ(kavori::useFrontCamera.load(), row.useFrontCameraAfter);
        if (row.instructions) {
            auto instructions = std::dynamic_pointer_cast<kavori::LMFaceInstructionsViewController>(top);
            ASSERT_TRUE(instructions);
            // Compares pointers: the screen holds the very object the host passed, so later
            // changes to it reach the screen.
            EXPECT_EQ(instructions->lmFaceConfig, c);
        } else {
            auto screen = std::dynamic_pointer_cast<LMFaceViewController>(top);
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->lmFaceConfig, c);
            EXPECT_EQ(screen->isFrontCamera, !row.backCamera);
            EXPECT_EQ(screen->presentingViewController(), host);
        }
        // Opening a screen reports nothing to the host by itself.
        EXPECT_TRUE(calls.empty());
        // The screen is dismissed and the main loop drained before the next row, so that row
        // starts from the host alone.
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceScreenTest, TitleAndGuidanceFollowTheCameraAndTheSwitch) {
    struct Row {
        const char* name;
        bool back, switchButton;
        const char *title, *placeFace, *moveAway;
    };
    // The selfie title needs the front camera and no switch button; once the user can change
    // cameras, the neutral title is used. The guidance wording depends on the camera alone, so the
    // first two rows share theirs.
    const Row rows[] = {
        {"front without switch", false, false, "Selfie Capture", "Place your face inside the circle",
         "Please move away from the screen"},
        {"front with switch", false, true, "Face Capture", "Place your face inside the circle",
         "Please move away from the screen"},
        {"back camera", true, false, "Face Capture", "Place face inside the circle", "Face too close to the screen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto c = config();
        c->setShouldUseBackCamera(row.back);
        c->setShouldShowCameraSwitchButton(row.switchButton);
        // A scene with no faces, set on the camera the row uses, so that nothing found by
        // detection can replace the opening guidance.
        backend->setScene(row.back ? Position::back : Position::front, {nullptr, {}});
        start(c);
        auto screen = faceScreen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->titleLabel.lock()->text(), row.title);
        EXPECT_EQ(guidance(*screen), row.placeFace);
        // Found and too big at once: the request to move away wins over the prompt to capture.
        screen->isFaceDetected(true, true, true);
        EXPECT_EQ(guidance(*screen), row.moveAway);
        auto switchButton = screen->cameraSwitchButton.lock();
        EXPECT_EQ(switchButton->isEnabled(), row.switchButton);
        EXPECT_FALSE(switchButton->isHidden());
        // Without the option the switch is disabled and tinted white but not hidden, so it keeps
        // its place in the layout.
        if (!row.switchButton) {
            EXPECT_EQ(switchButton->tintColor(), graphics::UIColor::white());
        }
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceScreenTest, TheHostsTableOverridesEveryText) {
    // Written before the screen opens, because the title is among the texts shown from the start.
    writeStrings(R"("faceCaptureTitle" = "Selfie!"; "faceCaptureFaceNotFound" = "Where are you?";
                    "faceCaptureFaceFound" = "Now!"; "faceCaptureMoveAway" = "Back off";
                    "faceCaptureWrongOrientation" = "Upright please"; "faceCaptureActivity" = "Checking";)");
    auto screen = open(config());
    EXPECT_EQ(screen->titleLabel.lock()->text(), "Selfie!");
    // The three flags are passed on in the order found, too big, upright. Each row leads to a
    // different text, so a mixed-up key would show.
    const std::pair<std::array<bool, 3>, const char*> rows[] = {
        {{true, false, true}, "Now!"},
        {{true, true, true}, "Back off"},
        {{false, false, true}, "Where are you?"},
        {{true, false, false}, "Upright please"},
    };
    for (const auto& [input, text] : rows) {
        screen->isFaceDetected(input[0], input[1], input[2]);
        EXPECT_EQ(guidance(*screen), text);
    }
    // The overlay's text is checked last, since feedback no longer changes the guidance once the
    // overlay is up.
    screen->showActivity(true);
    EXPECT_EQ(screen->processingLabel.lock()->text(), "Checking");
}

TEST_F(FaceScreenTest, TheFeedbackTableOnTheScreenAndNothingWhileProcessing) {
    auto screen = open(config());
    auto button = screen->captureButton.lock();
    auto rim = screen->centerView.lock();
    struct Row {
        bool detected, tooBig, orientation;
        bool enabled;
        const char* text;
        bool green;
    };
    // The rows fix the precedence. A tilted phone outranks the rest, then a face that is too big,
    // even when detected is false, and then a missing face. Just the first combination enables the
    // button and turns the rim green.
    const Row rows[] = {
        {true, false, true, true, "Capture Now", true},
        {true, true, true, false, "Please move away from the screen", false},
        {false, true, true, false, "Please move away from the screen", false},
        {false, false, true, false, "Place your face inside the circle", false},
        {true, false, false, false, "Please hold the phone upright", false},
        {false, true, false, false, "Please hold the phone upright", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.detected << row.tooBig << row.orientation);
        // Read before the call because the rows after the first all paint the rim red: a rising
        // count shows that a redraw is requested even when the colour stays the same.
        const auto redraws = rim->displayRequestCount();
        screen->isFaceDetected(row.detected, row.tooBig, row.orientation);
        EXPECT_EQ(button->isEnabled(), row.enabled);
        EXPECT_EQ(guidance(*screen), row.text);
        EXPECT_EQ(rim->strokeColor, row.green ? screen->jadeGreen : screen->failureRed);
        EXPECT_GT(rim->displayRequestCount(), redraws);
    }

    // The good state is set before the overlay goes up. The all-false input that follows would
    // otherwise disable the button, change the text and redden the rim, so three unchanged values
    // show that it was ignored.
    screen->isFaceDetected(true, false, true);
    screen->showActivity(true);
    screen->isFaceDetected(false, false, false);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(guidance(*screen), "Capture Now");
    EXPECT_EQ(rim->strokeColor, screen->jadeGreen);
    // The overlay takes the touches meant for the capture button.
    EXPECT_FALSE(button->simulateTap());
}

TEST_F(FaceScreenTest, TheCameraFeedsTheFeedback) {
    auto screen = open(config());
    // The porthole shares the camera view's frame, so the area of interest (the hole
    // grown by 10) is in the camera view's own coordinates.
    auto camera = screen->lmfrCamera.lock();
    auto porthole = screen->centerView.lock();
    EXPECT_EQ(porthole->frame(), camera->frame());
    // The area starts 10 in from each edge and so loses 20 in width and height: a camera view 300
    // points wide gives 280.
    EXPECT_EQ(camera->areaOfInterest, graphics::CGRect(10, 10, camera->frame().width() - 20, camera->frame().height() - 20));
    // Nothing called the feedback by hand here; the frames run by open() found the default face
    // and enabled the button.
    EXPECT_TRUE(screen->captureButton.lock()->isEnabled()) << guidance(*screen);
    EXPECT_EQ(guidance(*screen), "Capture Now");

    backend->setScene(Position::front, {nullptr, {}});
    // A changed scene is noticed when frames run, so they must come before the checks.
    frames();
    EXPECT_FALSE(screen->captureButton.lock()->isEnabled());
    EXPECT_EQ(guidance(*screen), "Place your face inside the circle");
    EXPECT_EQ(screen->centerView.lock()->strokeColor, screen->failureRed);
}

TEST_F(FaceScreenTest, TheConfiguredLivenessModeDecidesWhetherALargeFaceIsTaken) {
    // A face close to the camera: too big for the liveness service, fine without it.
    backend->setScene(Position::front, {nullptr, {avfoundation::ScriptedFace{{0.15, 0.3, 0.7, 0.4}}}});
    struct Row {
        KavoriParams::LivenessMode mode;
        bool enabled;
        const char* guidance;
    };
    const Row rows[] = {
        {KavoriParams::LivenessMode::none, true, "Capture Now"},
        {KavoriParams::LivenessMode::textureLiveness, false, "Please move away from the screen"},
        {KavoriParams::LivenessMode::textureAndGestureLiveness, false, "Please move away from the screen"},
    };
    // Each row opens a new screen with its own configuration and takes it down again, so no
    // feedback carries over from the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        auto screen = open(config(row.mode));
        EXPECT_EQ(screen->captureButton.lock()->isEnabled(), row.enabled);
        EXPECT_EQ(guidance(*screen), row.guidance);
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceScreenTest, ACaptureWithoutAFaceShowsTheToastForTwoSeconds) {
    writeStrings(R"("faceCapturefaceNotFoundToast" = "No face, try again";)");
    backend->setScene(Position::front, {nullptr, {}});
    auto screen = open(config());
    // Called directly because the button is disabled without a face, and capture() would stop at
    // its enabled check.
    screen->captureTapped();
    // Holding the toast here keeps it alive after it leaves the screen, so its superview can still
    // be asked for at the end.
    std::shared_ptr<uikit::ToastView> toast;
    for (const auto& v : screen->view()->subviews()) {
        if (auto t = std::dynamic_pointer_cast<uikit::ToastView>(v)) toast = t;
    }
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), "No face, try again");
    EXPECT_EQ(guidance(*screen), "Place your face inside the circle");
    // Fully shown until its two seconds are up, then faded out and gone by 2.25 s.
    advance(1.99);
    EXPECT_TRUE(toast->superview());
    EXPECT_EQ(toast->alpha(), 1.0);
    advance(0.26);
    EXPECT_FALSE(toast->superview());
    // A failed attempt stays on the screen; the host hears nothing and the user can try again.
    EXPECT_TRUE(calls.empty());
}

TEST_F(FaceScreenTest, ModeNoneHandsOverThePathsWithoutARequest) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "with the full image" : "face crop only");
        // Both rounds use the same list, and the checks below read its first entry.
        calls.clear();
        auto c = config(KavoriParams::LivenessMode::none);
        c->setShouldReturnFullImageUri(full);
        auto screen = open(c);
        capture(*screen);
        awaitCalls(1);
        ASSERT_FALSE(calls[0].error);
        ASSERT_TRUE(calls[0].result);
        const Dictionary& result = *calls[0].result;
        // The exact size also catches extra entries: the face crop alone gives one key, and asking
        // for the full image adds one more.
        EXPECT_EQ(result.size(), full ? 2u : 1u);
        EXPECT_TRUE(std::filesystem::exists(pathOf(result, "imageUri")));
        EXPECT_EQ(std::filesystem::path(pathOf(result, "imageUri")).parent_path(), documents.path());
        if (full) {
            EXPECT_TRUE(std::filesystem::exists(pathOf(result, "fullImageUri")));
        }
        // The callback hands over the screen itself, which is what the host needs to dismiss it.
        EXPECT_EQ(calls[0].presenting, screen);
        EXPECT_EQ(screen->selfieUrl, pathOf(result, "imageUri"));
        // With no liveness call there is nothing to wait for, so the overlay is down when the
        // result arrives.
        EXPECT_TRUE(screen->activityView.lock()->isHidden());
        EXPECT_EQ(photoRequestCount(), 0u);
        EXPECT_EQ(window->topViewController(), screen);  // the host dismisses it
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceScreenTest, LivenessWithTheFullImageAndWithTheCrops) {
    for (bool crops : {false, true}) {
        SCOPED_TRACE(crops ? "crops" : "full image");
        calls.clear();
        auto c = config(KavoriParams::LivenessMode::textureLiveness);
        // This option alone picks the endpoint and the shape of the request: three image parts
        // when optimised, one otherwise.
        c->setShouldOptimizeLivenessCall(crops);
        auto screen = open(c);
        capture(*screen);
        // The overlay is up as soon as capture() returns, before the reply has been awaited.
        EXPECT_FALSE(screen->activityView.lock()->isHidden());
        EXPECT_FALSE(screen->activityBackground.lock()->isHidden());
        EXPECT_EQ(screen->processingLabel.lock()->text(), "Processing");
        awaitCalls(1);
        ASSERT_FALSE(calls[0].error) << calls[0].error->localizedDescription();
        const Dictionary& result = *calls[0].result;
        // The scores reach the host as the strings the service sent, not as numbers.
        EXPECT_EQ(result.at("liveness-score"), Value("0.9731"));
        EXPECT_EQ(result.at("to-be-reviewed"), Value("no"));
        EXPECT_EQ(result.at("live"), Value("yes"));
        // No match was asked for, so its key is absent rather than false. The request ID stays out
        // of the host's result, although the analytics event carries one.
        EXPECT_FALSE(result.count("faceMatchSuccessful"));
        EXPECT_FALSE(result.count("requestId"));
        const auto requests = service.requests(crops ? "/v1/photo/livenessCrops" : "/v1/photo/liveness");
        // The service keeps its requests across both rounds. Expecting exactly one works because
        // each round uses a different path, and it also shows that neither round called the
        // other's endpoint.
        ASSERT_EQ(requests.size(), 1u);
        for (const char* part : crops ? std::vector<const char*>{"image1", "image2", "image3"}
                                      : std::vector<const char*>{"image"}) {
            EXPECT_TRUE(requests[0].part(part)) << part;
        }
        // The camera is sent as a word, and the front camera, the default here, gives no.
        EXPECT_EQ(requests[0].part("isBackCamera")->content, "no");
        EXPECT_EQ(requests[0].part("clientId")->content, "client-9");
        // The overlay stays up, and the screen stays presented.
        EXPECT_FALSE(screen->activityView.lock()->isHidden());
        EXPECT_EQ(window->topViewController(), screen);
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceScreenTest, TheGestureModeTakesTheTexturePath) {
    // The crops option is left unset, so the request is expected at the full-image endpoint, as in
    // plain texture mode.
    auto screen = open(config(KavoriParams::LivenessMode::textureAndGestureLiveness));
    capture(*screen);
    awaitCalls(1);
    ASSERT_TRUE(calls[0].result);
    EXPECT_EQ(calls[0].result->at("live"), Value("yes"));
    EXPECT_EQ(window->topViewController(), screen);
    EXPECT_EQ(service.requestCount("/v1/photo/liveness"), 1u);
}

// Adds a document picture to the face screen's fixture. documentFile() is public because the row
// lambdas reach it through a FaceMatchTest reference, which protected access from a derived test
// class would not allow.
class FaceMatchTest : public FaceScreenTest {
public:
    // A JPEG the face match can decode.
    std::string documentFile() {
        // The size of 300 by 200 is relied on later to tell the document from the selfie in the
        // request.
        auto picture = avfoundation::ScriptedCaptureBackend::generatedPicture(300, 200, {{{0.4, 0.3, 0.2, 0.3}}});
        auto bytes = *imageio::JPEGCodec::encode(*picture, 0.9);
        const auto path = documents.path() / "document.jpg";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }
};

TEST_F(FaceMatchTest, TheMatchRunsOnlyWithAReadableDocument) {
    struct Row {
        const char* name;
        bool asked;  // shouldMakeFaceMatchCall
        // A function rather than a path, so the file is made when its row runs; an empty optional
        // stands for no document.
        std::function<std::optional<std::string>(FaceMatchTest&)> document;
        bool matched;
    };
    const Row rows[] = {
        {"a readable document", true, [](FaceMatchTest& t) { return t.documentFile(); }, true},
        {"a readable document, no match asked for", false, [](FaceMatchTest& t) { return t.documentFile(); }, false},
        {"no document set", true, [](FaceMatchTest&) { return std::nullopt; }, false},
        {"a missing file", true, [](FaceMatchTest& t) { return (t.documents.path() / "gone.jpg").string(); }, false},
        {"a file that is no image", true,
         [](FaceMatchTest& t) {
             const auto path = t.documents.path() / "notes.jpg";
             // The file exists under a picture's name but cannot be decoded, which separates being
             // present from being readable.
             std::ofstream(path) << "not a picture";
             return path.string();
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        // The service's record runs on from row to row, so the row is judged by the difference.
        // After the first row the count is already 1, and the second must add 0.
        const auto before = service.requestCount("/v1/photo/verifyPair");
        // Both settings are static and outlive the screen, so every row writes them, even to clear
        // the document.
        LMFaceViewController::shouldMakeFaceMatchCall = row.asked;
        LMFaceViewController::documentForFaceMatch = row.document(*this);
        auto screen = open(config(KavoriParams::LivenessMode::textureLiveness));
        capture(*screen);
        awaitCalls(1);
        // An unusable document is no error: the match is skipped without a request and the
        // liveness result is handed over as usual.
        EXPECT_FALSE(calls[0].error);
        ASSERT_TRUE(calls[0].result);
        EXPECT_EQ(service.requestCount("/v1/photo/verifyPair") - before, row.matched ? 1u : 0u);
        // The key's presence tells the host whether a match ran at all; its value then tells how
        // the match went.
        EXPECT_EQ(calls[0].result->count("faceMatchSuccessful"), row.matched ? 1u : 0u);
        if (row.matched) {
            EXPECT_EQ(calls[0].result->at("faceMatchSuccessful"), Value(true));
            EXPECT_EQ(calls[0].result->at("faceMatchScore"), Value("0.9312"));
        }
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceMatchTest, TheRequestCarriesTheDocumentFirstAndTheSelfieSecond) {
    LMFaceViewController::shouldMakeFaceMatchCall = true;
    LMFaceViewController::documentForFaceMatch = documentFile();
    auto screen = open(config(KavoriParams::LivenessMode::textureLiveness));
    capture(*screen);
    awaitCalls(1);
    const auto requests = service.requests("/v1/photo/verifyPair");
    ASSERT_EQ(requests.size(), 1u);
    // Turns a part's text content back into bytes and decodes it, so the check rests on the
    // pictures themselves and not on file names.
    const auto decoded = [&](const char* part) {
        const auto& content = requests[0].part(part)->content;
        return imageio::JPEGCodec::decode(foundation::Bytes(content.begin(), content.end()));
    };
    auto first = decoded("image1");
    auto second = decoded("image2");
    // The selfie is read from the path the screen kept after the capture, giving a size to compare
    // with the second part.
    std::ifstream file(screen->selfieUrl, std::ios::binary);
    auto selfie = imageio::JPEGCodec::decode(
        foundation::Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    // A part that cannot be decoded stops the test here, before its size is read.
    ASSERT_TRUE(first && second && selfie);
    // The two pictures are told apart by their dimensions, so swapped parts would fail both
    // comparisons.
    EXPECT_EQ(first->size(), (graphics::CGSize{300, 200})) << "the document";
    EXPECT_EQ(second->size(), selfie->size()) << "the selfie";
}

TEST_F(FaceMatchTest, TheMatchRepliesAndTheFailureTable) {
    struct Row {
        const char* name;
        Service::Outcome liveness;
        Service::Outcome match;
        // Empty means that no error is expected. An empty matched field below means that the key
        // must be missing, which is different from a match that failed.
        std::optional<std::int64_t> code;
        bool hasResult;
        std::optional<Value> matched;
    };
    // Left at its defaults, this lets the service give its normal reply.
    const Service::Outcome good{};
    const Service::Outcome liveOk{.body = kLiveReply};
    // The two calls do not weigh the same. A liveness result survives a failed match and arrives
    // together with the error, but a failed liveness call leaves no result even when the match
    // succeeds. A clear no from the match is an answer and not an error.
    const Row rows[] = {
        {"match yes", liveOk, {.body = R"({"result":{"match":"yes","match-score":"0.8"}})"}, std::nullopt, true, Value(true)},
        {"match no", liveOk, {.body = R"({"result":{"match":"no"}})"}, std::nullopt, true, Value(false)},
        {"match not a string", liveOk, {.body = R"({"result":{"match":1,"match-score":"0.8"}})"}, 104, true,
         std::nullopt},
        {"liveness fails, the match succeeds", {.status = 500, .body = "{}"}, good, 104, false, std::nullopt},
        {"liveness succeeds, the match fails", liveOk, {.status = 401, .body = R"({"error":"bad key"})"}, 103, true,
         std::nullopt},
        {"a liveness reply without live", {.body = R"({"result":{"liveness-score":"0.9","to-be-reviewed":"no"}})"}, good,
         104, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        // Both replies are scripted before the screen opens and again for each row, so no outcome
        // is left over from the row before.
        service.script("/v1/photo/liveness", row.liveness);
        service.script("/v1/photo/verifyPair", row.match);
        LMFaceViewController::shouldMakeFaceMatchCall = true;
        LMFaceViewController::documentForFaceMatch = documentFile();
        auto screen = open(config(KavoriParams::LivenessMode::textureLiveness));
        capture(*screen);
        awaitCalls(1);
        // Fatal, so the error is read below just when one is expected and present; the result is
        // guarded in the same way.
        ASSERT_EQ(calls[0].error.has_value(), row.code.has_value());
        if (row.code) {
            EXPECT_EQ(calls[0].error->code, *row.code);
        }
        ASSERT_EQ(calls[0].result.has_value(), row.hasResult);
        if (row.hasResult) {
            EXPECT_EQ(calls[0].result->at("live"), Value("yes"));
            if (row.matched) {
                EXPECT_EQ(calls[0].result->at("faceMatchSuccessful"), *row.matched);
            } else {
                EXPECT_FALSE(calls[0].result->count("faceMatchSuccessful"));
            }
        }
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

TEST_F(FaceScreenTest, ReportsWithoutAUsablePathEndWithError2) {
    auto screen = open(config(KavoriParams::LivenessMode::textureLiveness));
    // The path is expected inside an array. A bare string does not count, nor does an array with
    // nothing in it, nor a report that is missing altogether.
    const std::optional<Dictionary> reports[] = {
        Dictionary{{"imageUri", "/d/LM1.jpg"}}, Dictionary{{"imageUri", foundation::Array{}}},
        Dictionary{{"imageUri", foundation::Array{Value("")}}}, std::nullopt};
    for (const auto& report : reports) {
        calls.clear();
        screen = open(config(KavoriParams::LivenessMode::textureLiveness));
        // Called directly with no capture behind it. The callback comes before the call returns,
        // which is why the size is checked without waiting.
        screen->captureResult(std::nullopt, report);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].error->code, 2);
        EXPECT_EQ(calls[0].error->localizedDescription(), KavoriParams::defaultMessage(KavoriParams::Error::unknownError));
        EXPECT_FALSE(calls[0].result);
        // The overlay must not be left up, or the user could not reach the buttons beneath it.
        EXPECT_TRUE(screen->activityView.lock()->isHidden());
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(photoRequestCount(), 0u);
    // One failure event per report makes four, so the wait ends when the last has arrived.
    EXPECT_EQ(awaitEvents("Face Capture Failed", 4).back().at("Error Code"), Value(2));
}

TEST_F(FaceScreenTest, ARefusalAtThePromptReachesTheHostOnceAndCloseStillReportsCode3) {
    // The permission is still open when the screen starts, and false is the answer the prompt will
    // get.
    backend->setAuthorization(avfoundation::AVAuthorizationStatus::notDetermined, false);
    start(config());
    frames();
    // The answer comes back through the main loop, which has to run before the callback can be
    // counted.
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].error->code, 4);
    EXPECT_EQ(calls[0].error->localizedDescription(), "User denied camera permission");
    // The refusal does not take the screen down. It stays on top until the host or the user closes
    // it, so a second callback can follow.
    auto screen = faceScreen();
    ASSERT_TRUE(screen);
    screen->closeTapped();
    advance(0.5);
    // Two calls in total: the refusal once with code 4, then the close with code 3.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].error->code, 3);
    EXPECT_FALSE(calls[1].result);
    EXPECT_GE(awaitEvents("Face Capture Failed").size(), 1u);
}

TEST_F(FaceScreenTest, CloseReportsCode3AndDismisses) {
    for (bool instructions : {false, true}) {
        SCOPED_TRACE(instructions ? "opened from the instructions" : "opened directly");
        calls.clear();
        auto c = config();
        c->setShouldShowInstructionsPage(instructions);
        start(c);
        if (instructions) {
            auto tips = std::dynamic_pointer_cast<kavori::LMFaceInstructionsViewController>(window->topViewController());
            ASSERT_TRUE(tips);
            ASSERT_TRUE(tips->proceedButton.lock()->simulateTap());
            // Half a second on the manual clock lets the presentation finish, so that the face
            // screen is on top when it is looked up.
            advance(0.5);
        }
        auto screen = faceScreen();
        ASSERT_TRUE(screen);
        frames();
        // Held separately so the session can still be asked for its state after the screen has
        // closed.
        auto session = screen->lmfrCamera.lock()->captureSession;
        EXPECT_TRUE(session->isRunning());
        auto close = std::dynamic_pointer_cast<uikit::UIButton>(screen->view()->viewWithIdentifier("close"));
        ASSERT_TRUE(close && close->simulateTap());
        // The host hears of the close at once, before the clock has moved the dismissal forward.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].error->code, 3);
        EXPECT_FALSE(calls[0].result);
        EXPECT_EQ(calls[0].presenting, screen);
        // The camera stops with the tap itself and does not wait for the screen to disappear.
        EXPECT_FALSE(session->isRunning());
        advance(0.5);
        EXPECT_EQ(host->presentedViewController(), nullptr);
        // Opened from the instructions, two screens were stacked above the host, and closing must
        // take both away.
        EXPECT_EQ(window->topViewController(), host);
    }
    const auto dismissed = awaitEvents("Face Capture Dismissed", 2).back();
    EXPECT_EQ(dismissed.at("Client ID"), Value("client-9"));
    // With liveness off the event leaves the mode out instead of naming it as none.
    EXPECT_FALSE(dismissed.count("Liveness Mode"));
}

TEST_F(FaceScreenTest, CloseDuringProcessingEndsTheFlowAndTheLateReplyIsOnlyAnEvent) {
    // The delay keeps the reply away long enough for the close to happen first.
    service.script("/v1/photo/liveness", {.body = kLiveReply, .delay = std::chrono::milliseconds(300)});
    auto screen = open(config(KavoriParams::LivenessMode::textureLiveness));
    capture(*screen);
    ASSERT_FALSE(screen->activityView.lock()->isHidden());
    // The overlay covers the close button as it covers the capture button; the close
    // action itself still ends the flow.
    auto close = std::dynamic_pointer_cast<uikit::UIButton>(screen->view()->viewWithIdentifier("close"));
    EXPECT_FALSE(close->simulateTap());
    // Runs the action by name, without the hit test that has just refused the tap.
    EXPECT_TRUE(screen->performAction("closeTapped:", close));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].error->code, 3);
    ASSERT_TRUE(calls[0].result);  // the capture's paths
    EXPECT_TRUE(calls[0].result->count("imageUri"));
    std::weak_ptr<LMFaceViewController> weak = screen;
    screen.reset();
    advance(0.5);
    // The request may still be on its way when the flow is closed. Waiting for it makes sure that
    // there is a reply to come.
    EXPECT_TRUE(waitFor([&] { return service.requestCount("/v1/photo/liveness") == 1; }));
    // 600 ms is twice the scripted delay, so a reply that wrongly reached the host would have done
    // so by now.
    drainMain(std::chrono::milliseconds(600));
    EXPECT_EQ(calls.size(), 1u);
    // The host's record keeps the screen, which hears the reply: its event is sent.
    EXPECT_EQ(awaitEvents("Liveness Call Completed").size(), 1u);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(FaceScreenTest, CloseAfterAResultHandsTheResultWithCode3) {
    auto screen = open(config(KavoriParams::LivenessMode::textureLiveness));
    capture(*screen);
    awaitCalls(1);
    ASSERT_TRUE(calls[0].result);
    screen->closeTapped();
    ASSERT_EQ(calls.size(), 2u);
    // Closing adds the cancel code but does not withdraw what was delivered: the second call
    // carries a result equal to the first.
    EXPECT_EQ(calls[1].error->code, 3);
    EXPECT_EQ(calls[1].result, calls[0].result);
}

TEST_F(FaceScreenTest, AnalyticsEventsOfAFlowWithTheirProperties) {
    auto c = config(KavoriParams::LivenessMode::textureLiveness);
    c->setShouldOptimizeLivenessCall(true);
    // The reply is held back while the clock is stepped by hand below, so the measured time comes
    // from those steps.
    service.script("/v1/photo/livenessCrops", {.body = kLiveReply, .delay = std::chrono::milliseconds(500)});
    auto screen = open(c);
    // The time runs on the main run loop's clock, from the moment the request goes out
    // (when the overlay shows): found in steps of 0.1 ms, then 1.23456 s more.
    ASSERT_TRUE(screen->captureButton.lock()->simulateTap());
    // At most 20000 steps of 0.0001 s, or two seconds, so a missing overlay fails the next check
    // instead of looping on.
    for (int i = 0; i < 20000 && screen->activityView.lock()->isHidden(); ++i) advance(0.0001);
    ASSERT_FALSE(screen->activityView.lock()->isHidden());
    advance(1.23456);
    awaitCalls(1);
    ASSERT_FALSE(calls[0].error) << calls[0].error->localizedDescription();
    const Dictionary common = {{"Client ID", "client-9"}, {"Liveness Mode", "Texture Liveness"}};
    auto launched = awaitEvents("Face Capture Launched").back();
    EXPECT_EQ(launched.at("Show Instructions Page"), Value(false));
    EXPECT_EQ(launched.at("Optimised Liveness"), Value(true));
    EXPECT_EQ(launched.at("Liveness Mode"), Value("Texture Liveness"));
    auto completed = awaitEvents("Face Capture Completed").back();
    for (const auto& [k, v] : common) EXPECT_EQ(completed.at(k), v) << k;
    EXPECT_FALSE(completed.count("Error Code"));
    auto call = awaitEvents("Liveness Call Completed").back();
    // 1.23456 rounds to 1.235 at three decimals. One extra step of 0.0001 would give 1.23466,
    // which rounds to the same text, so the step size cannot upset the result.
    EXPECT_EQ(call.at("Time - Liveness Call"), Value("1.235"));
    EXPECT_EQ(call.at("Live"), Value("yes"));
    EXPECT_EQ(call.at("Liveness Score"), Value("0.9731"));
    // Only its type is checked, as the test relies on no particular ID.
    EXPECT_TRUE(call.at("Request ID").string());

    // A failing call: its code and text, no time.
    calls.clear();
    host->dismiss(false);
    foundation::RunLoop::main().runUntilIdle();
    // The same path is scripted anew before the second capture. Status 401 becomes code 103, and
    // the error text in the body becomes the event's message.
    service.script("/v1/photo/livenessCrops", {.status = 401, .body = R"({"error":"Invalid appId or appKey"})"});
    screen = open(c);
    capture(*screen);
    awaitCalls(1);
    auto failed = awaitEvents("Liveness Call Failed").back();
    EXPECT_EQ(failed.at("Error Code"), Value(103));
    EXPECT_EQ(failed.at("Error Message"), Value("Invalid appId or appKey"));
    EXPECT_FALSE(failed.count("Time - Liveness Call"));
}

TEST_F(FaceScreenTest, EveryAppearanceSendsFaceCaptureLaunched) {
    auto screen = open(config(KavoriParams::LivenessMode::textureLiveness));
    ASSERT_EQ(awaitEvents("Face Capture Launched", 1).size(), 1u);
    // A screen of the host's covers the face screen and goes again.
    for (std::size_t appearances = 2; appearances <= 3; ++appearances) {
        screen->present(std::make_shared<kavori::testing::HostScreen>(), false);
        // The covering has to be complete before it is undone, or the face screen would not appear
        // a second time.
        advance(0.5);
        screen->dismiss(false);  // what it presents
        advance(0.5);
        ASSERT_EQ(window->topViewController(), screen);
        const auto launched = awaitEvents("Face Capture Launched", appearances);
        // The wait ends once enough events are there; the exact size then rules out an extra one.
        ASSERT_EQ(launched.size(), appearances);
        EXPECT_EQ(launched.back().at("Liveness Mode"), Value("Texture Liveness"));
    }
}

TEST_F(FaceScreenTest, SwitchingFrontToBackAndBackAgain) {
    auto c = config();
    c->setShouldShowCameraSwitchButton(true);
    auto screen = open(c);
    auto camera = screen->lmfrCamera.lock();
    auto switchButton = screen->cameraSwitchButton.lock();
    // Reads which camera feeds the session and checks that there is exactly one input, so a switch
    // must replace the old input and not add to it. Without a usable input it gives unspecified,
    // which matches neither side.
    const auto position = [&] {
        auto inputs = camera->captureSession->inputs();
        EXPECT_EQ(inputs.size(), 1u);
        auto input = inputs.empty() ? nullptr : std::dynamic_pointer_cast<avfoundation::AVCaptureDeviceInput>(inputs[0]);
        return input ? input->device()->position() : Position::unspecified;
    };
    EXPECT_EQ(position(), Position::front);
    ASSERT_TRUE(switchButton->simulateTap());
    EXPECT_EQ(position(), Position::back);
    EXPECT_FALSE(screen->isFrontCamera);
    EXPECT_FALSE(kavori::useFrontCamera.load());
    EXPECT_TRUE(switchButton->isEnabled());
    // No frames have run since the tap. The switch itself clears the old feedback, so a face seen
    // by the front camera cannot leave the button enabled for the back one.
    EXPECT_FALSE(screen->captureButton.lock()->isEnabled());
    EXPECT_EQ(guidance(*screen), "Place face inside the circle");
    EXPECT_EQ(screen->centerView.lock()->strokeColor, screen->failureRed);
    EXPECT_EQ(screen->titleLabel.lock()->text(), "Face Capture");
    // No effect view may remain over the preview once the switch is done, or the user would not
    // see the new camera clearly.
    for (const auto& v : camera->subviews()) EXPECT_FALSE(std::dynamic_pointer_cast<uikit::UIVisualEffectView>(v));
    EXPECT_TRUE(camera->captureSession->isRunning());

    ASSERT_TRUE(switchButton->simulateTap());
    EXPECT_EQ(position(), Position::front);
    EXPECT_TRUE(screen->isFrontCamera);
    EXPECT_TRUE(kavori::useFrontCamera.load());
    EXPECT_EQ(guidance(*screen), "Place your face inside the circle");

    // The back camera now shows a face; liveness says which camera took it.
    calls.clear();
    ASSERT_TRUE(switchButton->simulateTap());
    // The switch reset the feedback, so frames are needed to find the face before capture() can
    // tap.
    frames();
    // Changed on the open screen's configuration, after it started with liveness off. The request
    // below shows that the mode is read at capture time and not fixed on opening.
    screen->lmFaceConfig->setLivenessMode(KavoriParams::LivenessMode::textureLiveness);
    capture(*screen);
    awaitCalls(1);
    ASSERT_EQ(service.requests("/v1/photo/liveness").size(), 1u);
    EXPECT_EQ(service.requests("/v1/photo/liveness")[0].part("isBackCamera")->content, "yes");
}

TEST_F(FaceScreenTest, ASwitchWhoseNewInputFailsKeepsTheOldCamera) {
    // Set before opening. The front camera still opens normally, so the failure arises at the
    // switch.
    backend->updateCamera("scripted-back", [](auto& camera) { camera.failsToOpen = true; });
    auto c = config();
    c->setShouldShowCameraSwitchButton(true);
    auto screen = open(c);
    auto camera = screen->lmfrCamera.lock();
    // Output is captured around the switch alone, so the text checked cannot come from opening the
    // screen.
    testing::internal::CaptureStdout();
    screen->switchCameraTapped();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, testing::StartsWith("error: "));
    auto inputs = camera->captureSession->inputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<avfoundation::AVCaptureDeviceInput>(inputs[0])->device()->position(),
              Position::front);
    // The screen's own flag and the global one both stay with the front camera, so texts and later
    // requests keep naming the camera really in use.
    EXPECT_TRUE(screen->isFrontCamera);
    EXPECT_TRUE(kavori::useFrontCamera.load());
    EXPECT_TRUE(screen->cameraSwitchButton.lock()->isEnabled());
    for (const auto& v : camera->subviews()) EXPECT_FALSE(std::dynamic_pointer_cast<uikit::UIVisualEffectView>(v));
    // Detection goes on with the old camera.
    frames();
    // The text shows that the old input is still delivering frames and not merely still attached.
    EXPECT_EQ(guidance(*screen), "Capture Now");
}

TEST_F(FaceScreenTest, WithoutACameraInputTheSwitchOnlyRestoresItsButton) {
    // Access is refused from the start, so the session opens without an input and the switch has
    // nothing to replace.
    backend->setAuthorization(avfoundation::AVAuthorizationStatus::denied);
    auto c = config();
    c->setShouldShowCameraSwitchButton(true);
    auto screen = open(c);
    screen->switchCameraTapped();
    EXPECT_TRUE(screen->cameraSwitchButton.lock()->isEnabled());
    // The flag must not flip, since no camera was changed; the button is usable again all the
    // same.
    EXPECT_TRUE(screen->isFrontCamera);
    EXPECT_TRUE(screen->lmfrCamera.lock()->captureSession->inputs().empty());
}

}  // namespace
