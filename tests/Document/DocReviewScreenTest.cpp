// The review and instructions screens: texts, layout by document type and padding,
// retake and continue, proceed.
#include <gtest/gtest.h>

#include "Document/DocScreenFixture.h"
#include "UI/PortholeView.h"
#include "uikit/UIStoryboard.h"

namespace {

using foundation::Dictionary;
using foundation::Value;
using kavori::KavoriParams;
using kavori::LMDocInstructionsViewController;
using kavori::LMDocReviewViewController;

class DocReviewScreenTest : public kavori::testing::DocScreenFixture {
protected:
    // The review page is switched on for the tests here; review() relies on it to find that screen
    // on top after a capture.
    void SetUp() override {
        DocScreenFixture::SetUp();
        initialize();
        config->setShouldShowReviewPage(true);
    }

    // Starts the flow and captures a picture of width x height pixels; the review on top.
    std::shared_ptr<LMDocReviewViewController> review(int width, int height) {
        start();
        // camera() gives null when no capture screen is on top, for example when the instructions
        // page came first.
        auto cam = camera();
        EXPECT_TRUE(cam);
        if (!cam) return nullptr;
        // Calls the camera's handler as a finished capture would, with no error and a saved file,
        // so the test decides the picture's size instead of the scripted camera.
        cam->completionHandler(std::nullopt, imageResult(savedPicture(width, height)));
        settle();
        // The cast gives null if another screen is on top, so callers assert the result before
        // using it.
        return top<LMDocReviewViewController>();
    }
};

// One row of the layout table. The aspect ratio matters only for raw type 3, which is why the
// fixed shapes carry 0.
struct ReviewLayoutCase {
    const char* name;
    std::int64_t rawType;
    double aspectRatio;
    bool padding;
    bool a4Texts;
    double widthOffset;   // of the image view from the screen's width
    double imageHeight;   // of the image view, for a 600 x 300 picture
};

class DocReviewLayoutTest : public DocReviewScreenTest, public ::testing::WithParamInterface<ReviewLayoutCase> {};

TEST_P(DocReviewLayoutTest, TheImageTakesThePicturesAspectInsideAFrameOfTheCaptureFramesSize) {
    const ReviewLayoutCase& c = GetParam();
    config->setDocumentType(c.rawType);
    config->setAspectRatio(c.aspectRatio);
    config->setShouldAddPadding(c.padding);
    auto screen = review(600, 300);
    ASSERT_TRUE(screen);
    // The review holds the capture screen it came from, so the expected frame size is read from
    // that screen's porthole and not worked out a second time here.
    auto capture = screen->docCaptureVC;
    ASSERT_TRUE(capture);
    const graphics::CGRect port = capture->centerView.lock()->frame();

    // The two texts exclude each other: card layouts show instructionView and keep the image
    // centred vertically, while A4 layouts show instructionText2 and release that constraint.
    EXPECT_EQ(screen->instructionView.lock()->isHidden(), c.a4Texts);
    EXPECT_EQ(screen->instructionText2.lock()->isHidden(), !c.a4Texts);
    EXPECT_EQ(screen->centerVertically.lock()->isActive(), !c.a4Texts);

    // The constant is an offset from the screen's width, not a width: a 335-point hole on the
    // 375-point screen gives 335 - 375 = -40, and a padded crop gives 0.
    EXPECT_DOUBLE_EQ(screen->docImageWidth.lock()->constant(), c.widthOffset);
    // The height follows the picture, not the document type. A 600 x 300 picture is half as high
    // as wide, so 375 gives 187.5 and 335 gives 167.5.
    EXPECT_DOUBLE_EQ(screen->docImageHeight.lock()->constant(), c.imageHeight);
    EXPECT_EQ(screen->portholeHeight.lock()->constant(), port.height());
    EXPECT_EQ(screen->portholeWidth.lock()->constant(), port.width());

    auto imageView = screen->docImageView.lock();
    EXPECT_EQ(imageView->image(), screen->docImage);
    // Checks the laid-out frame as well as the constants, so a constraint that is set but has no
    // effect on the layout is noticed.
    EXPECT_DOUBLE_EQ(imageView->frame().width(), 375 + c.widthOffset);
    EXPECT_DOUBLE_EQ(imageView->frame().height(), c.imageHeight);
    for (const auto& button : {screen->retakeButton.lock(), screen->continueButton.lock()}) {
        EXPECT_EQ(button->layer()->cornerRadius, 3.8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocReviewLayoutTest,
    ::testing::Values(
        // Padded crops span the screen's width; others the capture frame's hole (335 wide).
        ReviewLayoutCase{"card_padded", 0, 0, true, false, 0, 187.5},
        ReviewLayoutCase{"card_hole", 0, 0, false, false, -40, 167.5},
        ReviewLayoutCase{"passport_hole", 2, 0, false, false, -40, 167.5},
        ReviewLayoutCase{"a4_padded", 1, 0, true, true, 0, 187.5},
        ReviewLayoutCase{"other_1_0", 3, 1.0, true, false, 0, 187.5},
        ReviewLayoutCase{"other_1_2", 3, 1.2, false, true, -40, 167.5}),
    [](const ::testing::TestParamInfo<ReviewLayoutCase>& info) { return std::string(info.param.name); });

TEST_F(DocReviewScreenTest, TheFrameSizesComeFromThePortholeNotTheScreen) {
    // A scene whose porthole leaves 20 points at either side of the screen; the picture
    // is cropped to the hole.
    config->setShouldAddPadding(false);
    // The flow is started by hand and not through review(), because the scene has to be changed
    // between the start and the picture.
    start();
    auto capture = this->capture();
    ASSERT_TRUE(capture);
    const auto root = capture->view();
    for (const auto& side : {capture->leftPaddingView.lock(), capture->rightPaddingView.lock()}) {
        ASSERT_TRUE(side);
        bool found = false;
        // A width constraint may be held by the padding view itself or by the root above it, so
        // both lists are searched.
        for (const auto& view : {root, side}) {
            for (const auto& c : view->constraints()) {
                if (c->firstItem() != side || c->firstAttribute() != uikit::NSLayoutAttribute::width) continue;
                c->setConstant(20);
                found = true;
            }
        }
        // Without this check a scene that lost the constraint would leave the porthole at full
        // width, and the later numbers would fail with no hint of the cause.
        ASSERT_TRUE(found) << "no width constraint on a padding view";
    }
    root->setNeedsLayout();
    // The new constants reach the frames only with a layout pass, and the picture must come after
    // it, as the review's sizes are expected to match the narrowed porthole.
    root->layoutIfNeeded();
    auto porthole = capture->centerView.lock();
    // 375 less 20 at either side leaves 335. The inset stays 20, so the hole inside is 335 - 40 =
    // 295 wide.
    ASSERT_EQ(porthole->frame().width(), 335);
    ASSERT_EQ(porthole->inset, 20);

    capture->lmDocCamera.lock()->completionHandler(std::nullopt, imageResult(savedPicture(600, 300)));
    settle();
    auto screen = top<LMDocReviewViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->portWidth, 335);
    EXPECT_EQ(screen->portHeight, porthole->frame().height());
    EXPECT_EQ(screen->imageViewWidth, 295);
    EXPECT_EQ(screen->portholeWidth.lock()->constant(), 335);
    // The offset is still counted from the screen, 295 - 375 = -80, and the 600 x 300 picture
    // gives a height of 295 / 2 = 147.5.
    EXPECT_DOUBLE_EQ(screen->docImageWidth.lock()->constant(), 295 - 375);
    EXPECT_DOUBLE_EQ(screen->docImageHeight.lock()->constant(), 295 * 300.0 / 600);
}

TEST_F(DocReviewScreenTest, TextsComeFromTheConfigurationUnchangedElseTheLookup) {
    // The table is written before the flow starts, so the screen finds these words when it sets
    // its texts.
    localize({{"docReviewTitle", "Vérifiez"},
              {"docReviewDescription", "Image nette"},
              {"docReviewRetakeButton", "Reprendre"},
              {"docReviewContinueButton", "Continuer"}});
    auto screen = review(100, 60);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleText.lock()->text(), "Vérifiez");
    EXPECT_EQ(screen->instructionText.lock()->text(), "Image nette");
    EXPECT_EQ(screen->instructionText2.lock()->text(), "Image nette");
    EXPECT_EQ(screen->retakeButton.lock()->title(uikit::UIControlState::normal), "Reprendre");
    EXPECT_EQ(screen->continueButton.lock()->title(uikit::UIControlState::normal), "Continuer");
    // Ends the first flow, so that the second start presents from a host with nothing above it.
    host->dismiss(false);
    settle();

    config->setDocReviewTitle("Check the page");
    // An empty string counts as a text that was set: the description shows empty and does not fall
    // back to the table's words, which are still in place.
    config->setDocReviewDescription("");
    screen = review(100, 60);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleText.lock()->text(), "Check the page");
    EXPECT_EQ(screen->instructionText.lock()->text(), "");
    EXPECT_EQ(screen->instructionText2.lock()->text(), "");
    // The shadow is checked on instructionText2, the label used by A4 layouts, although this card
    // layout hides it.
    const auto& shadow = *screen->instructionText2.lock()->layer();
    EXPECT_FLOAT_EQ(shadow.shadowOpacity, 0.8f);
    EXPECT_EQ(shadow.shadowOffset, (graphics::CGSize{0, 2}));
}

TEST_F(DocReviewScreenTest, WithoutHostTextsTheBuiltInAndStoryboardWordsShow) {
    auto screen = review(100, 60);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleText.lock()->text(), "Review This Page");
    EXPECT_EQ(screen->instructionText.lock()->text(), "Make sure the image is clear and glare free");
    EXPECT_EQ(screen->retakeButton.lock()->title(uikit::UIControlState::normal), "Retake");
    EXPECT_EQ(screen->continueButton.lock()->title(uikit::UIControlState::normal), "Continue");
}

class DocInstructionsScreenTest : public DocReviewScreenTest {
protected:
    // With the instructions page on, start() stops at that screen; the result is null if anything
    // else is on top.
    std::shared_ptr<LMDocInstructionsViewController> instructions() {
        config->setShouldShowInstructionsPage(true);
        start();
        return top<LMDocInstructionsViewController>();
    }
};

TEST_F(DocInstructionsScreenTest, StoryboardWordsStayUnlessTheHostTableHasTheKey) {
    // Only two keys are given, so the title, the first tip and the third tip must keep the
    // storyboard's words.
    localize({{"docInstructions2", "Tenez le document à plat"}, {"docInstructionsProceed", "Commencer"}});
    auto screen = instructions();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLabel.lock()->text(), "Scan your ID document");
    EXPECT_EQ(screen->tip1.lock()->text(), "1. Place your document on a flat, plain surface");
    EXPECT_EQ(screen->tip2.lock()->text(), "Tenez le document à plat");
    EXPECT_EQ(screen->tip3.lock()->text(), "3. Avoid glare, shadows and reflections on the document");
    auto proceed = screen->proceedButton.lock();
    EXPECT_EQ(proceed->title(uikit::UIControlState::normal), "Commencer");
    // The host's word replaces the title of the normal state alone; the highlighted state keeps
    // the storyboard's.
    EXPECT_EQ(proceed->title(uikit::UIControlState::highlighted), "Proceed");

    // Every appearance sends one launch event and nothing else of this screen.
    screen->captureDocTapped(nullptr);
    settle();
    // Taking the capture screen away makes the same instructions screen appear again, which
    // accounts for the second launch event.
    capture()->dismiss(false);
    settle();
    ASSERT_EQ(window->topViewController(), screen);
    const auto launched = awaitEvents("Doc Instructions Launched", 2);
    ASSERT_EQ(launched.size(), 2u);
    for (const auto& p : launched) {
        for (const char* key : {"token", "distinct_id", "time", "App Name", "App ID"}) EXPECT_TRUE(p.count(key)) << key;
        // With the five keys above present, a size of 5 means the event carries no other property.
        EXPECT_EQ(p.size(), 5u);
    }
}

TEST_F(DocReviewScreenTest, RetakeSendsItsEventAndReportsNothing) {
    auto screen = review(100, 60);
    ASSERT_TRUE(screen);
    // Held before the retake, so that the screen that returns can be compared with it: the flow
    // goes back to the same capture screen and makes no new one.
    auto capture = screen->docCaptureVC;
    screen->retakeTapped(nullptr);
    settle();
    EXPECT_EQ(window->topViewController(), capture);
    EXPECT_TRUE(calls.empty());
    const auto retake = awaitEvents("Doc Review Retake", 1);
    ASSERT_EQ(retake.size(), 1u);
    EXPECT_EQ(retake[0].size(), 5u);  // the default properties alone
    // Asked after awaitEvents(), which also waits a little for late arrivals, so a completion
    // event sent along with the retake would have had time to show.
    EXPECT_TRUE(events("Doc Capture Completed").empty());
}

}  // namespace

namespace {

// Makes a scene straight from the framework's storyboard with no flow around it. The result is
// null when the scene cannot be made as the Screen type, and the caller's assertion then ends the
// test.
template <class Screen>
std::shared_ptr<Screen> fromStoryboard(const std::string& scene) {
    auto storyboard = uikit::UIStoryboard::load("Preview", kavori::KavoriSDK::frameworkBundle());
    EXPECT_TRUE(storyboard.hasValue());
    auto made = storyboard.value()->instantiate<Screen>(scene);
    // The message is evaluated only when the expectation fails, so error() is not asked of a
    // result that holds a value.
    EXPECT_TRUE(made.hasValue()) << made.error().localizedDescription();
    return made.hasValue() ? made.value() : nullptr;
}

// A button that is not connected gives an empty list, so the comparison with the expected action
// fails with a readable message and nothing null is used.
std::vector<std::string> actionsOf(const std::weak_ptr<uikit::UIButton>& button) {
    auto b = button.lock();
    return b ? b->actionsForEvent(uikit::UIControlEvent::touchUpInside) : std::vector<std::string>{};
}

using Actions = std::vector<std::string>;

TEST_F(DocReviewScreenTest, EveryOutletAndActionOfTheThreeScenesIsConnected) {
    auto capture = fromStoryboard<kavori::LMDocsViewController>("LMDocsViewController");
    ASSERT_TRUE(capture);
    // The outlets are weak, so an expired one was not connected or its object has gone. The local
    // capture pointer keeps the screen alive while they are read.
    const bool captureOutlets[] = {
        !capture->lmDocCamera.expired(),      !capture->flashButton.expired(),
        !capture->titleText.expired(),        !capture->instructionText.expired(),
        !capture->centerView.expired(),       !capture->rightPaddingView.expired(),
        !capture->leftPaddingView.expired(),  !capture->a4FrameHeight.expired(),
        !capture->aspectRatioConstraint.expired(), !capture->cardFrameHeight.expired(),
        !capture->pageSideText.expired(),     !capture->instructionText2.expired(),
        !capture->instructionTopConstraint.expired(), !capture->cameraStackBottomConstraint.expired(),
        !capture->instructionView.expired()};
    // Runs through the whole array even after a failure; the number in the message is the position
    // in the list above, counted from 0.
    for (std::size_t i = 0; i < std::size(captureOutlets); ++i) EXPECT_TRUE(captureOutlets[i]) << "capture outlet " << i;
    EXPECT_EQ(actionsOf(capture->flashButton), Actions{"toggleBrightness:"});
    // The capture and close buttons are found by identifier, the same way a tap in the flow tests
    // finds them. The full action list is compared, so an extra action fails too.
    auto root = capture->view();
    EXPECT_EQ(actionsOf(std::dynamic_pointer_cast<uikit::UIButton>(root->viewWithIdentifier("capture"))),
              Actions{"captureTapped:"});
    EXPECT_EQ(actionsOf(std::dynamic_pointer_cast<uikit::UIButton>(root->viewWithIdentifier("close"))),
              Actions{"cancelActionWithSender:"});
    // The style classes their names belong to.
    EXPECT_EQ(capture->instructionText.lock()->className(), "LMDocDescriptionLabel");
    EXPECT_EQ(capture->instructionText2.lock()->className(), "LMDocDescriptionA4Label");
    EXPECT_EQ(capture->pageSideText.lock()->className(), "LMDocSubTextLabel");

    auto instructions = fromStoryboard<LMDocInstructionsViewController>("LMDocInstructionsViewController");
    ASSERT_TRUE(instructions);
    for (const auto& label : {instructions->titleLabel, instructions->tip1, instructions->tip2, instructions->tip3}) {
        EXPECT_FALSE(label.expired());
    }
    // captureButton is an outlet apart from proceedButton, whose action is checked next, so it
    // needs its own check.
    EXPECT_FALSE(instructions->captureButton.expired());
    EXPECT_EQ(actionsOf(instructions->proceedButton), Actions{"captureDocTapped:"});
    EXPECT_EQ(instructions->tip1.lock()->className(), "LMDocInstructionsLabel");

    auto review = fromStoryboard<LMDocReviewViewController>("LMDocReviewViewController");
    ASSERT_TRUE(review);
    const bool reviewOutlets[] = {
        !review->docImageView.expired(),   !review->titleText.expired(),      !review->instructionText.expired(),
        !review->instructionText2.expired(), !review->instructionView.expired(), !review->centerVertically.expired(),
        !review->viewWidth.expired(),      !review->documentAspectRatio.expired(), !review->portholeHeight.expired(),
        !review->docImageHeight.expired(), !review->portholeWidth.expired(),  !review->docImageWidth.expired()};
    for (std::size_t i = 0; i < std::size(reviewOutlets); ++i) EXPECT_TRUE(reviewOutlets[i]) << "review outlet " << i;
    EXPECT_EQ(actionsOf(review->retakeButton), Actions{"retakeTapped:"});
    EXPECT_EQ(actionsOf(review->continueButton), Actions{"continueTapped:"});
    // The button classes are named in the storyboard; a scene that fell back to plain buttons
    // would keep its outlets and actions and show up only here.
    EXPECT_EQ(review->retakeButton.lock()->className(), "LMDocReviewRetakeButton");
    EXPECT_EQ(review->continueButton.lock()->className(), "LMDocReviewContinueButton");
}

}  // namespace
