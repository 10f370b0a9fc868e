// The document capture screen on the window: flow entry, layout and frame choice,
// capture area, capture results with and without review, camera errors, close, texts,
// torch button and analytics.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "Document/DocScreenFixture.h"
#include "Document/LMDocFrameLayout.h"
#include "UI/PortholeView.h"
#include "avfoundation/AVCaptureDevice.h"
#include "uikit/UIImageNamed.h"

namespace {

using foundation::Dictionary;
using foundation::Value;
using kavori::DocLayout;
using kavori::KavoriParams;
using kavori::LMDocInstructionsViewController;
using kavori::LMDocReviewViewController;
using kavori::LMDocsViewController;

// Adds an initialised SDK to the shared screen fixture, so that start() gets past the
// initialisation check and reaches the capture flow. The helpers play the camera and the user; the
// host's side is read from the recorded calls.
class DocCaptureScreenTest : public kavori::testing::DocScreenFixture {
protected:
    void SetUp() override {
        DocScreenFixture::SetUp();
        initialize();
    }

    // The message may be empty: the host then receives a standard text for the code, as the camera
    // setup test below expects.
    foundation::Error cameraError(KavoriParams::Error code, const std::string& message) const {
        return kavori::GlobalMethods::shared().getNSError(message, code);
    }

    // What the camera reports, as it reports it: on the main queue, later.
    void report(std::optional<foundation::Error> error, std::optional<Dictionary> result) {
        auto cam = camera();
        ASSERT_TRUE(cam) << "no capture screen on top";
        // The closure holds the camera by shared pointer, so it stays alive until the main queue
        // runs the block. settle() must follow, or the caller would check the host's calls before
        // the report was delivered.
        foundation::RunLoop::main().post([cam, error, result] { cam->completionHandler(error, result); });
        settle();
    }

    // A failed assertion leaves only this helper, which is enough to avoid dereferencing a missing
    // error. An error and a result exclude each other, hence the last check.
    static void expectError(const kavori::testing::HostCall& call, std::int64_t code, const std::string& message) {
        ASSERT_TRUE(call.error) << "expected error " << code;
        EXPECT_EQ(call.error->domain, "KavoriSDK");
        EXPECT_EQ(call.error->code, code);
        EXPECT_EQ(call.error->localizedDescription(), message);
        EXPECT_FALSE(call.result);
    }

    // The screens hold their buttons weakly, so the lock both proves that the button still exists
    // and keeps it alive while its action runs.
    static void tap(const std::weak_ptr<uikit::UIButton>& button) {
        auto b = button.lock();
        ASSERT_TRUE(b);
        b->sendActions(uikit::UIControlEvent::touchUpInside);
    }
};

TEST_F(DocCaptureScreenTest, StartPresentsTheCaptureScreenWithTheFlowsConfiguration) {
    start();
    auto screen = capture();
    ASSERT_TRUE(screen);
    EXPECT_EQ(host->presentedViewController(), screen);
    // Compares pointers: the screen must work with the host's own configuration object, not with
    // an equal copy.
    EXPECT_EQ(screen->lmDocConfig, config);
    EXPECT_FALSE(screen->instructionsVC);
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    EXPECT_FALSE(screen->shouldAutorotate());
    EXPECT_EQ(screen->supportedInterfaceOrientations(), uikit::UIInterfaceOrientationMask::portrait);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DocCaptureScreenTest, WithoutAScreenToPresentFromTheHostHearsErrorTwo) {
    // With no presenting screen there is nothing to show, so the failure can only be told through
    // the callback, whose presenting screen is then null.
    LMDocsViewController::start(nullptr, config, recorder());
    settle();
    ASSERT_EQ(calls.size(), 1u);
    expectError(calls[0], 2, "Unknow error has occured");
    EXPECT_FALSE(calls[0].presenting);
}

TEST_F(DocCaptureScreenTest, WithInstructionsProceedPresentsTheCaptureScreenOverThem) {
    config->setShouldShowInstructionsPage(true);
    start();
    auto instructions = top<LMDocInstructionsViewController>();
    ASSERT_TRUE(instructions);
    EXPECT_EQ(instructions->lmDocConfig, config);
    EXPECT_FALSE(capture());

    // Both taps are sent before the queue is settled, so the second arrives while the first
    // presentation may still be in progress. That is the moment when a second capture screen could
    // appear.
    tap(instructions->proceedButton);
    tap(instructions->proceedButton);  // a second tap makes no second screen
    settle();
    auto screen = capture();
    ASSERT_TRUE(screen);
    // The screens form a chain: the host presents the instructions, and these present the capture
    // screen. The back reference in instructionsVC is what lets closing take both away.
    EXPECT_EQ(instructions->presentedViewController(), screen);
    EXPECT_EQ(screen->instructionsVC, instructions);
    EXPECT_EQ(screen->lmDocConfig, config);
    // The handed-on completion is the host's.
    tap(screen->flashButton);  // harmless
    screen->cancelAction(nullptr);
    settle();
    ASSERT_EQ(calls.size(), 1u);
    expectError(calls[0], 3, "Operation cancelled by user");
    EXPECT_TRUE(awaitEvents("Doc Instructions Launched", 1).size() == 1);
}

// One row of the layout table. aspectRatio is what the host configures and ratio is what the
// screen must really use. Texts and frame are separate columns because they can differ for one
// document.
struct LayoutCase {
    const char* name;
    std::int64_t rawType;
    double aspectRatio;
    double ratio;
    DocLayout texts;
    DocLayout frame;
};

class DocCaptureLayoutTest : public DocCaptureScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DocCaptureLayoutTest, TheDocumentTypeChoosesTextsFrameConstraintAndAspect) {
    const LayoutCase& c = GetParam();
    // The raw number is passed instead of an enum value, which allows a row with a type outside
    // the known ones.
    config->setDocumentType(c.rawType);
    config->setAspectRatio(c.aspectRatio);
    start();
    auto screen = capture();
    ASSERT_TRUE(screen);
    auto card = screen->cardFrameHeight.lock();
    auto a4 = screen->a4FrameHeight.lock();
    auto porthole = screen->centerView.lock();
    ASSERT_TRUE(card && a4 && porthole);
    // The hole is 335 wide, the 375 of the screen less 20 on either side, and the view adds the
    // same 20 above and below. For 0.625 this gives 209.375 + 40 = 249.375, for 1.4 it gives 469 +
    // 40 = 509.
    const double frameHeight = 335 * c.ratio + 40;
    EXPECT_EQ(card->isActive(), c.frame == DocLayout::card);
    EXPECT_EQ(a4->isActive(), c.frame == DocLayout::a4);
    // Only the active constraint is compared, since the height set on the inactive one has no
    // effect on the layout.
    EXPECT_DOUBLE_EQ((c.frame == DocLayout::card ? card : a4)->constant(), frameHeight);
    EXPECT_DOUBLE_EQ(porthole->frame().height(), frameHeight);
    EXPECT_EQ(porthole->frame().width(), 375);

    // The two instruction views are alternatives: the card layout shows instructionView, the A4
    // layout shows instructionText2. A change to one condition needs the matching change to the
    // other.
    EXPECT_EQ(screen->instructionText2.lock()->isHidden(), c.texts == DocLayout::card);
    EXPECT_EQ(screen->instructionView.lock()->isHidden(), c.texts == DocLayout::a4);
    EXPECT_EQ(screen->cameraStackBottomConstraint.lock()->constant(), c.texts == DocLayout::a4 ? 25 : 50);

    auto aspect = screen->aspectRatioConstraint.lock();
    ASSERT_TRUE(aspect);
    EXPECT_TRUE(aspect->isActive());
    // The ratio is height over width, while the constraint multiplier is width over height, so the
    // value is inverted: 0.625 becomes 1.6.
    EXPECT_DOUBLE_EQ(aspect->multiplier(), 1 / c.ratio);
    EXPECT_EQ(aspect->identifier(), "aspectRatio");
}

// The A4 and passport rows configure 0.625 but must get 1.4 and 0.68, so their type overrides the
// setting. Type 3 uses the setting: at exactly 1.0 the texts are still those of a card while the
// frame is already A4, and at 1.01 both are A4. NaN falls back to 0.625, and the unknown type 5 is
// treated as a card, ignoring its 1.4.
INSTANTIATE_TEST_SUITE_P(
    Table, DocCaptureLayoutTest,
    ::testing::Values(LayoutCase{"card", 0, 0.625, 0.625, DocLayout::card, DocLayout::card},
                      LayoutCase{"a4", 1, 0.625, 1.4, DocLayout::a4, DocLayout::a4},
                      LayoutCase{"passport", 2, 0.625, 0.68, DocLayout::card, DocLayout::card},
                      LayoutCase{"other_0_99", 3, 0.99, 0.99, DocLayout::card, DocLayout::card},
                      LayoutCase{"other_1_0", 3, 1.0, 1.0, DocLayout::card, DocLayout::a4},
                      LayoutCase{"other_1_01", 3, 1.01, 1.01, DocLayout::a4, DocLayout::a4},
                      LayoutCase{"other_nan", 3, std::nan(""), 0.625, DocLayout::card, DocLayout::card},
                      LayoutCase{"raw_5", 5, 1.4, 0.625, DocLayout::card, DocLayout::card}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(DocCaptureScreenTest, TheCaptureAreaIsTheHoleOrThePaddedFullWidthBand) {
    for (bool padding : {false, true}) {
        config->setShouldAddPadding(padding);
        start();
        auto screen = capture();
        auto cam = camera();
        ASSERT_TRUE(screen && cam);
        const graphics::CGRect cv = screen->centerView.lock()->frame();
        // An exact comparison is fine here, because 335 * 0.625 + 40 has an exact binary
        // representation.
        EXPECT_EQ(cv.height(), 249.375);
        if (!padding) {
            // Without padding the camera crops to the hole itself: 20 in from the left and from
            // the top of the centre view, 335 by 209.375.
            EXPECT_EQ(cam->cardOrigin, (graphics::CGPoint{20, cv.minY() + 20}));
            EXPECT_EQ(cam->middleViewWidth, 335);
            EXPECT_EQ(cam->middleViewHeight, 209.375);
        } else {
            // Padding widens the crop to the full 375 and adds a fifth of the hole's height,
            // 41.875, above and below: 209.375 + 2 * 41.875 = 293.125. The origin therefore moves
            // up by one such strip.
            EXPECT_EQ(cam->cardOrigin, (graphics::CGPoint{0, cv.minY() + 20 - 41.875}));
            EXPECT_EQ(cam->middleViewWidth, 375);
            EXPECT_DOUBLE_EQ(cam->middleViewHeight, 293.125);
        }
        // The host must be free again before the next pass, which presents a new capture screen
        // from it.
        host->dismiss(false);
        settle();
    }
}

TEST_F(DocCaptureScreenTest, WithoutReviewTheHostGetsThePathAndTheScreenStays) {
    start();
    auto screen = capture();
    const std::string path = savedPicture(320, 200);
    report(std::nullopt, imageResult(path));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].error);
    EXPECT_EQ(calls[0].result, imageResult(path));
    EXPECT_EQ(calls[0].presenting, screen);
    // The top screen is the one noted when the host was called, and the next check looks again
    // afterwards. Together they show that a successful capture dismisses nothing; leaving the
    // screen is up to the host.
    EXPECT_EQ(calls[0].topScreen, screen);
    EXPECT_EQ(capture(), screen);
    const auto completed = awaitEvents("Doc Capture Completed", 1);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].at("ViewController"), Value("Document Capture"));
    EXPECT_FALSE(completed[0].count("Error Code"));
}

TEST_F(DocCaptureScreenTest, WithReviewEachCaptureGetsAFreshReviewAndContinueReportsTheResultOnce) {
    config->setShouldShowReviewPage(true);
    start();
    auto screen = capture();
    ASSERT_TRUE(screen);

    // The two pictures in this test differ in path and size, so a review that still showed the
    // first capture would be noticed.
    const std::string first = savedPicture(670, 419);
    report(std::nullopt, imageResult(first));
    auto review1 = top<LMDocReviewViewController>();
    ASSERT_TRUE(review1);
    EXPECT_EQ(review1->result, imageResult(first));
    EXPECT_EQ(review1->docCaptureVC, screen);
    EXPECT_EQ(review1->lmDocConfig, config);
    // The capture screen hands its own geometry to the review: the full height of the centre view,
    // the screen width, and the hole width of 375 - 40 = 335.
    EXPECT_EQ(review1->portHeight, 249.375);
    EXPECT_EQ(review1->portWidth, 375);
    EXPECT_EQ(review1->imageViewWidth, 335);
    ASSERT_TRUE(review1->docImage);
    EXPECT_EQ(review1->docImage->size(), (graphics::CGSize{670, 419}));
    EXPECT_TRUE(calls.empty());

    // Retake only returns to the same capture screen. The host must hear nothing, because no
    // result has been accepted yet.
    tap(review1->retakeButton);
    settle();
    EXPECT_EQ(capture(), screen);
    EXPECT_TRUE(calls.empty());

    const std::string second = savedPicture(640, 400);
    report(std::nullopt, imageResult(second));
    auto review2 = top<LMDocReviewViewController>();
    ASSERT_TRUE(review2);
    EXPECT_NE(review2, review1);
    EXPECT_TRUE(review2->uiSetupDone);
    EXPECT_EQ(review2->result, imageResult(second));

    // The second tap follows without settling in between. The host must still get one call, with
    // the second picture, and sees the review screen as the presenting one.
    tap(review2->continueButton);
    tap(review2->continueButton);
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].error);
    EXPECT_EQ(calls[0].result, imageResult(second));
    EXPECT_EQ(calls[0].presenting, review2);
    // Continue dismisses nothing.
    EXPECT_EQ(top<LMDocReviewViewController>(), review2);

    EXPECT_EQ(awaitEvents("Doc Review Retake", 1).size(), 1u);
    // Each tap sends its event; only the host's call is held back.
    const auto completed = awaitEvents("Doc Capture Completed", 2);
    ASSERT_EQ(completed.size(), 2u);
    for (const auto& event : completed) EXPECT_EQ(event.at("ViewController"), Value("Document Review"));
    EXPECT_EQ(events("Doc Capture Failed").size(), 0u);
    // Each appearance of the capture screen, the one after the retake included.
    EXPECT_EQ(awaitEvents("Doc Capture Launched", 2).size(), 2u);
}

TEST_F(DocCaptureScreenTest, AResultWithoutAReadablePictureIsErrorTwoAndTheScreenStays) {
    const std::string garbage = (documents.path() / "LM1.jpg").string();
    std::ofstream(garbage) << "not a picture";
    struct Case {
        const char* name;
        bool review;
        std::optional<Dictionary> result;
    };
    // The rows without review fail on the path alone: no dictionary, an empty text, or a number
    // where a text belongs. With review the picture also has to be loaded, so a missing file and a
    // file that is no picture fail as well.
    const Case cases[] = {
        {"no result", false, std::nullopt},
        {"empty path", false, imageResult("")},
        {"path not text", false, Dictionary{{"imageUri", 7}}},
        {"no path", true, Dictionary{}},
        {"empty path with review", true, imageResult("")},
        {"missing file with review", true, imageResult((documents.path() / "gone.jpg").string())},
        {"unreadable file with review", true, imageResult(garbage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        config->setShouldShowReviewPage(c.review);
        start();
        auto screen = capture();
        report(std::nullopt, c.result);
        ASSERT_EQ(calls.size(), 1u);
        expectError(calls[0], 2, "Unknow error has occured");
        // The error leaves the capture screen in place, so the user can try again; this differs
        // from a camera error, which takes the screen away. The test therefore dismisses it by
        // hand after each row.
        EXPECT_EQ(calls[0].presenting, screen);
        EXPECT_EQ(capture(), screen);
        host->dismiss(false);
        settle();
    }
    // Events pile up over the loop, so one per row is expected at the end. The first belongs to a
    // row without review, which explains the name "Document Capture".
    const auto failed = awaitEvents("Doc Capture Failed", std::size(cases));
    ASSERT_EQ(failed.size(), std::size(cases));
    EXPECT_EQ(failed[0].at("ViewController"), Value("Document Capture"));
    EXPECT_EQ(failed[0].at("Error Code"), Value(2));
    EXPECT_EQ(failed[0].at("Error Message"), Value("Unknow error has occured"));
}

TEST_F(DocCaptureScreenTest, ACameraErrorDismissesOnlyThisScreenAndALaterOneIsOnlyAnEvent) {
    config->setShouldShowInstructionsPage(true);
    start();
    auto instructions = top<LMDocInstructionsViewController>();
    ASSERT_TRUE(instructions);
    instructions->captureDocTapped(nullptr);
    settle();
    auto screen = capture();
    // The camera is kept in a strong pointer because it has to report once more after its screen
    // has gone.
    auto cam = camera();
    ASSERT_TRUE(screen && cam);

    report(cameraError(KavoriParams::Error::cameraPermissionDenied, "User denied camera permission"), std::nullopt);
    ASSERT_EQ(calls.size(), 1u);
    expectError(calls[0], 4, "User denied camera permission");
    EXPECT_EQ(calls[0].presenting, screen);
    // Dismissed before the host heard of it; the instructions screen stays.
    EXPECT_EQ(calls[0].topScreen, instructions);
    EXPECT_EQ(window->topViewController(), instructions);

    // The second permission check's refusal: the host has had it.
    foundation::RunLoop::main().post([cam] {
        // Posted by hand, since report() looks for a capture screen on top and there is none any
        // more.
        cam->completionHandler(kavori::GlobalMethods::shared().getNSError(
                                   "User denied camera permission", KavoriParams::Error::cameraPermissionDenied),
                               std::nullopt);
    });
    settle();
    // The host's callback is used up by the first error, yet both reports count as failures in the
    // analytics. So the number of calls stays at one while the number of events grows to two.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(window->topViewController(), instructions);
    const auto failed = awaitEvents("Doc Capture Failed", 2);
    ASSERT_EQ(failed.size(), 2u);
    for (const auto& event : failed) {
        EXPECT_EQ(event.at("Error Code"), Value(4));
        EXPECT_EQ(event.at("Error Message"), Value("User denied camera permission"));
    }
}

TEST_F(DocCaptureScreenTest, ACameraErrorWithoutInstructionsLeavesTheHostOnTop) {
    start();
    auto screen = capture();
    // The empty message is deliberate: the expected text below shows that the code alone is enough
    // to get a readable description.
    report(cameraError(KavoriParams::Error::cameraSetupFailed, ""), std::nullopt);
    ASSERT_EQ(calls.size(), 1u);
    expectError(calls[0], 5, "Error setting up camera");
    EXPECT_EQ(calls[0].topScreen, host);
    EXPECT_FALSE(host->presentedViewController());
}

TEST_F(DocCaptureScreenTest, LateCameraReportsDoNotReachAScreenThatIsGone) {
    start();
    std::shared_ptr<kavori::LMDocCamera> cam = camera();
    // Held weakly, so that the test itself does not keep the screen alive. The camera is held
    // strongly, which recreates a camera that outlasts its screen.
    std::weak_ptr<LMDocsViewController> screen = capture();
    host->dismiss(false);
    settle();
    // Also proves that the camera's completion handler owns no strong reference to the screen;
    // such a reference would keep it alive for as long as cam exists.
    EXPECT_TRUE(screen.expired());
    cam->completionHandler(std::nullopt, imageResult(savedPicture(10, 10)));
    settle();
    EXPECT_TRUE(calls.empty());
}

TEST_F(DocCaptureScreenTest, CloseStopsTheCameraDismissesAndReportsErrorThree) {
    for (bool instructions : {false, true}) {
        SCOPED_TRACE(instructions ? "with instructions" : "without instructions");
        calls.clear();
        config->setShouldShowInstructionsPage(instructions);
        start();
        if (instructions) {
            top<LMDocInstructionsViewController>()->captureDocTapped(nullptr);
            settle();
        }
        auto screen = capture();
        auto cam = camera();
        ASSERT_TRUE(screen && cam);
        screen->cancelAction(nullptr);
        // Both screens go at once without animation; this one alone goes animated.
        EXPECT_EQ(host->presentedViewController() != nullptr, !instructions);
        ASSERT_EQ(calls.size(), 1u);
        expectError(calls[0], 3, "Operation cancelled by user");
        EXPECT_EQ(calls[0].presenting, screen);
        // The call to the host and the stop of the camera are both checked before the queue runs
        // again, so both must happen inside cancelAction() and not in a later block.
        EXPECT_FALSE(cameraRunning(*cam));
        settle();
        EXPECT_FALSE(host->presentedViewController());
    }
    const auto dismissed = awaitEvents("Doc Capture Dismissed", 2);
    ASSERT_EQ(dismissed.size(), 2u);
    for (const char* key : {"ViewController", "Error Code"}) EXPECT_FALSE(dismissed[0].count(key));
}

TEST_F(DocCaptureScreenTest, TheCloseReachesTheHostAfterTheDismissal) {
    for (bool instructions : {false, true}) {
        SCOPED_TRACE(instructions ? "with instructions: both go at once" : "alone: it goes animated");
        config->setShouldShowInstructionsPage(instructions);
        // What the host could observe at the instant of its call: the screen on top, and whether a
        // transition was running. Looking after the call would be too late, since the state moves
        // on.
        struct Seen {
            std::shared_ptr<uikit::UIViewController> top;
            bool dismissing = false;
        };
        auto seen = std::make_shared<std::vector<Seen>>();
        std::weak_ptr<uikit::UIWindow> shown = window;
        // Replaces the usual recorder with a callback that samples the window while the call is
        // being made. It shares the vector and holds the window weakly, so it may outlive this
        // pass without keeping the window alive.
        LMDocsViewController::start(host, config, [seen, shown](auto, auto, auto) {
            seen->push_back({shown.lock()->topViewController(), uikit::UIViewController::isTransitionRunning()});
        });
        settle();
        if (instructions) {
            top<LMDocInstructionsViewController>()->captureDocTapped(nullptr);
            settle();
        }
        auto screen = capture();
        ASSERT_TRUE(screen);
        screen->cancelAction(nullptr);
        // Nothing is settled between the close and this check, so the host must have been called
        // directly by cancelAction().
        ASSERT_EQ(seen->size(), 1u);
        if (instructions) {
            EXPECT_EQ(seen->front().top, host) << "both screens were gone when the host heard";
        } else {
            EXPECT_TRUE(seen->front().dismissing) << "the dismissal was under way when the host heard";
        }
        settle();
        EXPECT_FALSE(host->presentedViewController());
    }
}

// One row says which sources of texts exist, the host's string table, the configuration or both,
// and which texts must then appear.
struct TextCase {
    const char* name;
    bool configured;
    bool localized;
    const char* title;
    const char* description;
    const char* side;
};

class DocCaptureTextTest : public DocCaptureScreenTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DocCaptureTextTest, ConfiguredTextsShowUnchangedElseTheLookup) {
    const TextCase& c = GetParam();
    if (c.localized) {
        localize({{"docCaptureTitle", "Carte d'identité"},
                  {"docCaptureDescription", "Sans reflets"},
                  {"docCaptureSubText", "Recto"}});
    }
    if (c.configured) {
        config->setDocCaptureTitle("Driving Licence");
        config->setDocCaptureDescription("Hold it flat");
        // An empty text is a valid setting. It must show as empty and must not fall back to the
        // localised "Recto" or the built-in "Front Side".
        config->setDocCaptureSubText("");
    }
    start();
    auto screen = capture();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleText.lock()->text(), c.title);
    // Both labels get the same description, although the layout shows only one of them, so either
    // layout has its text ready.
    EXPECT_EQ(screen->instructionText.lock()->text(), c.description);
    EXPECT_EQ(screen->instructionText2.lock()->text(), c.description);
    EXPECT_EQ(screen->pageSideText.lock()->text(), c.side);
    const auto launched = awaitEvents("Doc Capture Launched", 1);
    ASSERT_EQ(launched.size(), 1u);
    // The event must carry the texts that are on the screen after the lookup, not the raw
    // settings, which are unset in two of the three rows.
    EXPECT_EQ(launched[0].at("Title Text"), Value(c.title));
    EXPECT_EQ(launched[0].at("Sub Text"), Value(c.side));
}

// The last row supplies both sources with different texts, so it decides the precedence:
// configuration first, then the host's table, then the built-in text.
INSTANTIATE_TEST_SUITE_P(
    Table, DocCaptureTextTest,
    ::testing::Values(
        TextCase{"built_in", false, false, "ID Card",
                 "Make sure your document is without any glare and is fully inside", "Front Side"},
        TextCase{"host_table", false, true, "Carte d'identité", "Sans reflets", "Recto"},
        TextCase{"configured_over_host_table", true, true, "Driving Licence", "Hold it flat", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(DocCaptureScreenTest, TheLaunchEventDescribesTheConfiguration) {
    // The type has to be "other" for the configured 1.25 to count; with a card or A4 the ratio of
    // the type would be used instead.
    config->setDocumentType(KavoriParams::DocumentType::other);
    config->setAspectRatio(1.25);
    config->setShouldShowReviewPage(true);
    config->setShouldShowFlashButton(true);
    start();
    const auto launched = awaitEvents("Doc Capture Launched", 1);
    ASSERT_EQ(launched.size(), 1u);
    const Dictionary& p = launched[0];
    EXPECT_EQ(p.at("Show Instructions Page"), Value(false));
    EXPECT_EQ(p.at("Show Review Page"), Value(true));
    EXPECT_EQ(p.at("Document Type"), Value("Other"));
    EXPECT_EQ(p.at("Aspect Ratio"), Value(1.25));
    EXPECT_EQ(p.at("Title Text"), Value("ID Card"));
    EXPECT_EQ(p.at("Sub Text"), Value("Front Side"));
    EXPECT_EQ(p.at("Show Flash Button"), Value(true));
    EXPECT_EQ(p.at("App ID"), Value("sample-app"));
}

TEST_F(DocCaptureScreenTest, TheLaunchEventCarriesTheRatioTheScreenFramesWith) {
    // Not a number, infinite, zero and negative ratios are all replaced by 0.625, and a usable one
    // such as 0.8 passes unchanged. The event must report the replaced value, not the setting.
    const std::pair<double, double> rows[] = {
        {std::nan(""), 0.625}, {INFINITY, 0.625}, {0, 0.625}, {-1.5, 0.625}, {0.8, 0.8}};
    for (const auto& [configured, sent] : rows) {
        SCOPED_TRACE(configured);
        config->setDocumentType(KavoriParams::DocumentType::other);
        config->setAspectRatio(configured);
        // Launch events of earlier rows remain in the list, so the wait is for one more than
        // before and the last entry is the one to check.
        const auto before = events("Doc Capture Launched").size();
        start();
        const auto launched = awaitEvents("Doc Capture Launched", before + 1);
        ASSERT_EQ(launched.size(), before + 1) << "the event was not sent";
        EXPECT_EQ(launched.back().at("Aspect Ratio"), Value(sent));
        host->dismiss(false);
        settle();
    }
}

TEST_F(DocCaptureScreenTest, EveryLoadOfTheCaptureScreenSendsSDKInitialized) {
    ASSERT_EQ(awaitEvents("SDK Initialized", 1).size(), 1u);  // initialize()
    start();
    host->dismiss(false);
    settle();
    config->setShouldShowInstructionsPage(true);
    start();
    // The count grows with loads of the capture screen: one from initialize(), two after the first
    // start, still two while the instructions are showing, and three once the capture screen
    // follows them.
    EXPECT_EQ(awaitEvents("SDK Initialized", 2).size(), 2u);  // the instructions screen sends none
    top<LMDocInstructionsViewController>()->captureDocTapped(nullptr);
    settle();
    EXPECT_EQ(awaitEvents("SDK Initialized", 3).size(), 3u);
}

TEST_F(DocCaptureScreenTest, TheFlashButtonFollowsTheSettingAndItsImageFollowsTheTaps) {
    start();
    auto screen = capture();
    auto button = screen->flashButton.lock();
    ASSERT_TRUE(button);
    // Switched off, the button is disabled but not hidden; its tint is white here and grey when it
    // is enabled.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->tintColor(), graphics::UIColor::white());
    host->dismiss(false);
    settle();

    config->setShouldShowFlashButton(true);
    // The torch is taken away before the screen starts, so that the taps below run against a
    // camera that cannot light up.
    ASSERT_TRUE(backend->updateCamera("scripted-back", [](auto& camera) { camera.hasTorch = false; }));
    start();
    screen = capture();
    button = screen->flashButton.lock();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->tintColor(), (graphics::UIColor{162.0 / 255, 162.0 / 255, 162.0 / 255, 1}));

    // Compares pictures by content, since two lookups need not return the same object. A largest
    // difference of 0 means that no channel of any pixel differs; the width is checked first
    // because the norm needs matrices of equal size.
    auto same = [](const std::shared_ptr<graphics::UIImage>& a, const char* name) {
        auto b = uikit::UIImageNamed(name, *kavori::KavoriSDK::frameworkBundle());
        return a && b && a->pixelWidth() == b->pixelWidth() && cv::norm(a->bitmap(), b->bitmap(), cv::NORM_INF) == 0;
    };
    EXPECT_TRUE(same(button->image(uikit::UIControlState::normal), "torchOff"));
    // The camera has no torch; the button follows the taps all the same.
    for (const char* expected : {"torchOn", "torchOff", "torchOn"}) {
        ASSERT_TRUE(button->simulateTap());
        EXPECT_TRUE(same(button->image(uikit::UIControlState::normal), expected)) << expected;
    }
    // Three taps from the off state end in the on state. The check after it confirms that the
    // device still reports no torch, so the flag follows the user and not the hardware.
    EXPECT_TRUE(screen->isFlashOn);
    EXPECT_FALSE(avfoundation::AVCaptureDevice::defaultDeviceWithMediaType(avfoundation::AVMediaTypeVideo)->hasTorch());
}

TEST_F(DocCaptureScreenTest, TheLabelsOverThePictureCastAShadow) {
    start();
    auto screen = capture();
    for (const auto& label : {screen->instructionText2.lock(), screen->pageSideText.lock()}) {
        ASSERT_TRUE(label);
        const auto& layer = *label->layer();
        EXPECT_EQ(layer.shadowColor, graphics::UIColor::black());
        EXPECT_EQ(layer.shadowRadius, 4);
        EXPECT_FLOAT_EQ(layer.shadowOpacity, 0.8f);
        EXPECT_EQ(layer.shadowOffset, (graphics::CGSize{0, 2}));
        // Clipping to the bounds would cut the shadow away, because it is drawn outside the
        // layer's own area.
        EXPECT_FALSE(layer.masksToBounds);
    }
}

}  // namespace

namespace {

// One combination of device and status bar orientation, with the verdict expected from the two
// together.
struct OrientationCase {
    const char* name;
    uikit::UIDeviceOrientation device;
    uikit::UIInterfaceOrientation statusBar;
    bool landscape;
};

class DocOrientationTest : public DocCaptureScreenTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(DocOrientationTest, LandscapeNeedsBothTheDeviceAndTheStatusBarAndSwapsTheNotedFrame) {
    const OrientationCase& c = GetParam();
    // Both orientations must be in place before start(), because the screen notes its frame and
    // sets up the crop while it is being shown.
    uikit::UIDevice::current().setOrientation(c.device);
    uikit::UIApplication::shared().setStatusBarOrientation(c.statusBar);
    // With padding the crop is as wide as the noted frame, which makes the swap visible in the
    // camera: 812 in landscape, 375 in portrait.
    config->setShouldAddPadding(true);
    start();
    auto screen = capture();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->isLandscape(), c.landscape);
    const graphics::CGSize noted = screen->frame.size;
    EXPECT_EQ(noted, c.landscape ? (graphics::CGSize{812, 375}) : (graphics::CGSize{375, 812}));
    // The padded crop spans the noted width.
    EXPECT_EQ(camera()->middleViewWidth, noted.width);
}

// The device must be on its side, and the status bar must not say portrait or upside down. An
// unknown bar does not veto landscape, whereas a device lying flat is not landscape even if the
// bar is.
INSTANTIATE_TEST_SUITE_P(
    Table, DocOrientationTest,
    ::testing::Values(
        OrientationCase{"portrait", uikit::UIDeviceOrientation::portrait, uikit::UIInterfaceOrientation::portrait, false},
        OrientationCase{"device_left_bar_left", uikit::UIDeviceOrientation::landscapeLeft,
                        uikit::UIInterfaceOrientation::landscapeLeft, true},
        OrientationCase{"device_right_bar_unknown", uikit::UIDeviceOrientation::landscapeRight,
                        uikit::UIInterfaceOrientation::unknown, true},
        OrientationCase{"device_left_bar_portrait", uikit::UIDeviceOrientation::landscapeLeft,
                        uikit::UIInterfaceOrientation::portrait, false},
        OrientationCase{"device_right_bar_upside_down", uikit::UIDeviceOrientation::landscapeRight,
                        uikit::UIInterfaceOrientation::portraitUpsideDown, false},
        OrientationCase{"device_flat_bar_left", uikit::UIDeviceOrientation::faceUp,
                        uikit::UIInterfaceOrientation::landscapeLeft, false}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) { return std::string(info.param.name); });

}  // namespace
