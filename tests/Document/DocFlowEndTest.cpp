// How a document flow ends: what happened before, what the user does, what the host
// hears, which events are sent and which screens remain. A report the host already had
// is not repeated and nothing follows the close; everything else reaches the host.
#include <gtest/gtest.h>

#include <functional>

#include "Document/DocScreenFixture.h"
#include "uikit/UIClassRegistry.h"

namespace {

using avfoundation::AVAuthorizationStatus;
using kavori::LMDocsViewController;

// One call the host heard: its error code (0 for none) and the screen it came with.
struct Heard {
    std::int64_t code;
    std::string screen;
    // The equality takes in both fields, and comparing two vectors of these also compares their
    // length and order, so a report heard twice or out of turn fails the row.
    friend bool operator==(const Heard&, const Heard&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Heard& h) { return out << "{" << h.code << ", " << h.screen << "}"; }
};

const std::string kCapture = "LMDocsViewController";
const std::string kReview = "LMDocReviewViewController";
const std::string kInstructions = "LMDocInstructionsViewController";

// The using-declarations make protected fixture members public. The table's lambdas reach the
// fixture through a DocFlowEndTest&, and the test body's own derived class may not touch protected
// members through a reference to its base.
class DocFlowEndTest : public kavori::testing::DocScreenFixture {
public:
    using EventCounts = ServiceFixture::EventCounts;
    using DocScreenFixture::backend;
    using DocScreenFixture::capture;
    using DocScreenFixture::config;
    using DocScreenFixture::start;

    void SetUp() override {
        DocScreenFixture::SetUp();
        initialize();
        // Its event reaches the sink before any row counts.
        eventsSince({}, {{"SDK Initialized", 1}});
    }

    // Taps the element of the top screen's scene, as a touch would reach it.
    void tap(const char* element) {
        // The top screen is looked up anew at each tap, so a row's successive taps follow the flow
        // from one screen to the next.
        auto top = window->topViewController();
        auto button = std::dynamic_pointer_cast<uikit::UIButton>(top->view()->viewWithIdentifier(element));
        // A missing element and one that is not a button both give null here. A fatal failure
        // leaves only this helper, and the row's next steps still run.
        ASSERT_TRUE(button) << element << " on " << top->className();
        ASSERT_TRUE(button->simulateTap()) << element << " takes no tap";
        settle();
    }
    // The close action itself, also on a screen that is gone from the window.
    void closeAgain(const std::shared_ptr<LMDocsViewController>& screen) {
        // tap() searches the top screen alone, so a screen that has left the window has to be
        // called directly.
        screen->cancelAction(nullptr);
        settle();
    }

    std::vector<Heard> heard() const {
        std::vector<Heard> found;
        for (const auto& call : calls) found.push_back({call.error ? call.error->code : 0, call.presenting->className()});
        return found;
    }
    std::vector<std::string> screensAboveTheHost() const {
        std::vector<std::string> names;
        // The walk goes from the host upwards: the names run from the lowest presented screen to
        // the top one, the host itself is left out, and an empty list means the flow has gone.
        for (auto screen = host->presentedViewController(); screen; screen = screen->presentedViewController()) {
            names.push_back(screen->className());
        }
        return names;
    }

    std::shared_ptr<LMDocsViewController> kept;  // a capture screen the row closes twice
};

// The storyboard's capture scene made as another class for as long as it lives.
struct CaptureSceneBroken {
    CaptureSceneBroken() {
        // The registry is shared, so this reaches the storyboard scene the flow asks for. The
        // factory makes a plain controller, which is no LMDocsViewController.
        uikit::UIClassRegistry::shared().registerViewController(
            "LMDocsViewController", [] { return std::make_shared<uikit::UIViewController>(); });
    }
    // Puts the real class back when the scope ends; otherwise later rows would get the plain
    // controller too.
    ~CaptureSceneBroken() {
        uikit::UIClassRegistry::shared().registerViewController<LMDocsViewController>("LMDocsViewController");
    }
};

// The before and user steps run back to back, and the expectations cover both: a call or event
// caused by before has to be listed as well.
struct EndRow {
    const char* name;
    bool instructions;
    std::function<void(DocFlowEndTest&)> before;
    std::function<void(DocFlowEndTest&)> user;
    std::vector<Heard> hears;
    DocFlowEndTest::EventCounts events;
    std::vector<std::string> screens;
};

TEST_F(DocFlowEndTest, EachEndAsATableRow) {
    const auto continued = [](DocFlowEndTest& t) {
        t.config->setShouldShowReviewPage(true);
        t.start();
        t.tap("capture");
        t.tap("continue");
    };
    const EndRow rows[] = {
        {"continue heard; the user retakes, captures and continues", false, continued,
         [](DocFlowEndTest& t) {
             // Retake uncovers the capture screen already made, so the launches rise to 2 while
             // SDK Initialized stays at 1.
             t.tap("retake");
             t.tap("capture");
             t.tap("continue");
         },
         {{0, kReview}, {0, kReview}},
         {{"SDK Initialized", 1}, {"Doc Capture Launched", 2}, {"Doc Capture Completed", 2}, {"Doc Review Retake", 1}},
         {kCapture, kReview}},
        {"continue heard; the user retakes and closes", false, continued,
         [](DocFlowEndTest& t) {
             // With the capture screen on top again, its close is a new report: code 3 reaches the
             // host although a success was heard before.
             t.tap("retake");
             t.tap("close");
         },
         {{0, kReview}, {3, kCapture}},
         {{"SDK Initialized", 1}, {"Doc Capture Launched", 2}, {"Doc Capture Completed", 1}, {"Doc Review Retake", 1},
          {"Doc Capture Dismissed", 1}},
         {}},
        {"continue heard; the user continues again", false, continued,
         [](DocFlowEndTest& t) { t.tap("continue"); },
         {{0, kReview}},
         {{"SDK Initialized", 1}, {"Doc Capture Launched", 1}, {"Doc Capture Completed", 2}},
         {kCapture, kReview}},
        {"camera access denied, the capture screen dismissed; the user proceeds again", true,
         [](DocFlowEndTest& t) {
             // Set before the start, so both capture screens are refused. Two failure events for
             // each make 4, and the instructions launch 3 times: at the start and after each
             // refused screen has gone.
             t.backend->setAuthorization(AVAuthorizationStatus::denied);
             t.start();
             t.tap("proceed");
         },
         [](DocFlowEndTest& t) { t.tap("proceed"); },
         // Each capture screen's own refusal, once each (the load's and the appearance's).
         {{4, kCapture}, {4, kCapture}},
         {{"Doc Instructions Launched", 3}, {"SDK Initialized", 2}, {"Doc Capture Launched", 2},
          {"Doc Capture Failed", 4}},
         {kInstructions}},
        {"camera access denied, then granted; the user proceeds and closes", true,
         [](DocFlowEndTest& t) {
             t.backend->setAuthorization(AVAuthorizationStatus::denied);
             t.start();
             t.tap("proceed");
             // Access changes only after the first refusal, so the second screen adds a launch but
             // no failure, and its close gives the 3.
             t.backend->setAuthorization(AVAuthorizationStatus::authorized);
         },
         [](DocFlowEndTest& t) {
             t.tap("proceed");
             t.tap("close");
         },
         {{4, kCapture}, {3, kCapture}},
         {{"Doc Instructions Launched", 2}, {"SDK Initialized", 2}, {"Doc Capture Launched", 2},
          {"Doc Capture Failed", 2}, {"Doc Capture Dismissed", 1}},
         {}},
        {"the capture screen cannot be made; the user proceeds", true,
         [](DocFlowEndTest& t) { t.start(); },
         [](DocFlowEndTest& t) {
             // Lives to the end of this lambda. tap() settles before it returns, so the failed
             // attempt is over when the real class comes back.
             CaptureSceneBroken broken;
             t.tap("proceed");
         },
         {{2, kInstructions}},
         {{"Doc Instructions Launched", 1}},
         {kInstructions}},
        {"nothing yet; the user closes twice", false,
         [](DocFlowEndTest& t) {
             t.start();
             // Taken before the close, because afterwards capture() no longer finds this screen on
             // top.
             t.kept = t.capture();
         },
         [](DocFlowEndTest& t) {
             t.tap("close");
             // The second close sends another Doc Capture Dismissed, hence 2 events, but the
             // host's list keeps its single 3.
             t.closeAgain(t.kept);
         },
         {{3, kCapture}},
         {{"SDK Initialized", 1}, {"Doc Capture Launched", 1}, {"Doc Capture Dismissed", 2}},
         {}},
    };
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        // A fresh configuration for each row, since the continued step turns the review page on
        // and that would carry over.
        config = std::make_shared<kavori::LMDocConfig>();
        config->setShouldShowInstructionsPage(row.instructions);
        backend->setAuthorization(AVAuthorizationStatus::authorized);
        // The sink keeps counting across rows, so each row is measured from the counts at its own
        // start.
        const EventCounts before = eventCounts();
        row.before(*this);
        row.user(*this);
        EXPECT_EQ(heard(), row.hears);
        EXPECT_EQ(eventsSince(before, row.events), row.events);
        EXPECT_EQ(screensAboveTheHost(), row.screens);
        kept.reset();
        // Clears what the row left on the host, so that the next row starts from the host alone.
        if (host->presentedViewController()) host->dismiss(false);
        settle();
    }
}

}  // namespace
