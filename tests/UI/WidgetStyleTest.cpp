/*
 * Checks how three sources of style combine on the widgets: the storyboard's properties, the
 * defaults built into a class, and the settings a host makes through static setters. Each test
 * writes the scene above to a directory, loads it as a storyboard and looks its elements up by
 * identifier. Settings are static and outlive a test, and the fixture does not reset them, so the
 * defaults test relies on none having been made earlier in the process. Most are taken up when a
 * view is made, but title colours wait until it enters a window.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "UI/LMCameraButton.h"
#include "UI/LMDocReviewContinueButton.h"
#include "UI/LMDocReviewRetakeButton.h"
#include "UI/LMFaceActivityIndicator.h"
#include "UI/LMFaceDescriptionLabel.h"
#include "UI/LMInstructionsProceedButton.h"
#include "UI/LMTitleLabel.h"
#include "support/TempDir.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

using namespace kavori;
using graphics::UIColor;

namespace {

// One element of each kind, with the storyboard's own styling, in a scene.
const char* kScene = R"({"scenes": [{"identifier": "Styles", "class": "UIViewController",
  "view": {"id": "root", "class": "UIView", "properties": {"frame": [0, 0, 375, 812]}, "subviews": [
    {"id": "retake", "class": "LMDocReviewRetakeButton", "properties": {"title": "Retake", "layer.borderWidth": 7}},
    {"id": "continue", "class": "LMDocReviewContinueButton",
     "properties": {"title": "Continue", "layer.borderWidth": 3, "layer.borderColor": "red"}},
    {"id": "proceed", "class": "LMInstructionsProceedButton", "properties": {"title": "Proceed"}},
    {"id": "camera", "class": "LMCameraButton", "properties": {}},
    {"id": "title", "class": "LMTitleLabel",
     "properties": {"text": "ID Card", "textAlignment": "right", "font": {"size": 19}, "textColor": "white"}},
    {"id": "description", "class": "LMFaceDescriptionLabel", "properties": {"text": "Capture Now"}},
    {"id": "spinner", "class": "LMFaceActivityIndicator", "properties": {"style": "large", "color": "gray"}}]}}]})";

// gtest constructs a new fixture for each test, so the directory is not shared between tests. A
// test may call load() repeatedly: each call rewrites the same file and builds a separate view
// tree, which is how views made before and after a setting are compared.
struct WidgetStyleTest : ::testing::Test {
    kavori::testing::TempDir dir;

    std::shared_ptr<uikit::UIView> load() {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the storyboard is read. The file's stem has to match the name passed to
        // load below.
        std::ofstream(dir.path() / "Styles.storyboard.json") << kScene;
        auto sb = uikit::UIStoryboard::load("Styles", std::make_shared<foundation::Bundle>(dir.path()));
        EXPECT_TRUE(sb.hasValue());
        auto vc = sb.value()->instantiateViewController("Styles");
        EXPECT_TRUE(vc.hasValue()) << vc.error().localizedDescription();
        // The caller gets only the root view, and its shared pointer keeps that view alive after
        // the local controller pointer is gone.
        return vc.value()->view();
    }
    // Finds an element by its storyboard identifier and checks that the class named in the scene
    // produced the matching C++ type; a missing element and one of another type both fail here
    // with the identifier in the message.
    template <class T>
    std::shared_ptr<T> element(const std::shared_ptr<uikit::UIView>& root, const std::string& id) {
        auto typed = std::dynamic_pointer_cast<T>(root->viewWithIdentifier(id));
        EXPECT_TRUE(typed) << id;
        return typed;
    }
};

TEST_F(WidgetStyleTest, AHostThatSetsNothingGetsTheDefaults) {
    auto root = load();
    auto retake = element<LMDocReviewRetakeButton>(root, "retake");
    EXPECT_EQ(retake->layer()->borderColor, kKavoriDarkBlue);
    EXPECT_EQ(retake->layer()->backgroundColor, UIColor::white());
    // The storyboard asks for 7, but this class has a default width of 2 that wins over it.
    EXPECT_EQ(retake->layer()->borderWidth, 2);

    auto cont = element<LMDocReviewContinueButton>(root, "continue");
    EXPECT_EQ(cont->layer()->backgroundColor, kKavoriDarkBlue);
    EXPECT_EQ(cont->layer()->borderWidth, 3);  // the storyboard's border stays
    EXPECT_EQ(cont->layer()->borderColor, UIColor::red());
    auto proceed = element<LMInstructionsProceedButton>(root, "proceed");
    EXPECT_EQ(proceed->layer()->backgroundColor, kKavoriDarkBlue);
    // Neither the class nor the storyboard gives this button a border.
    EXPECT_EQ(proceed->layer()->borderWidth, 0);

    EXPECT_EQ(element<LMCameraButton>(root, "camera")->tintColor(), kKavoriDarkBlue);

    auto title = element<LMTitleLabel>(root, "title");
    // The label has no defaults that override these, so the storyboard's font, alignment and
    // colour come through.
    EXPECT_EQ(title->font(), uikit::UIFont::systemFont(19));
    EXPECT_EQ(title->textAlignment(), uikit::NSTextAlignment::right);
    EXPECT_EQ(title->textColor(), UIColor::white());
    EXPECT_EQ(title->shadowColor(), std::nullopt);

    auto spinner = element<LMFaceActivityIndicator>(root, "spinner");
    EXPECT_EQ(spinner->style(), uikit::UIActivityIndicatorViewStyle::large);
    EXPECT_EQ(spinner->color(), UIColor::gray());
}

TEST_F(WidgetStyleTest, ASettingReachesOnlyItsOwnClassAndOnlyViewsMadeAfterwards) {
    // Has to be loaded before the setters run, as it stands for the views that must not change.
    auto before = load();
    LMDocReviewContinueButton::setBorderWidth(1);
    LMTitleLabel::setFont(uikit::UIFont::boldSystemFont(30));
    LMFaceDescriptionLabel::setTextAlignment(uikit::NSTextAlignment::center);
    LMFaceDescriptionLabel::setShadowOffset({0, 2});
    LMDocReviewRetakeButton::setTitleShadowOffset({1, 1});
    LMFaceActivityIndicator::setColor(UIColor::red());

    // Views already made keep what they had.
    EXPECT_EQ(element<LMDocReviewContinueButton>(before, "continue")->layer()->borderWidth, 3);
    EXPECT_EQ(element<LMTitleLabel>(before, "title")->font(), uikit::UIFont::systemFont(19));

    auto after = load();
    // A host setting beats the storyboard's 3, while the sibling buttons below keep 2 and 0.
    EXPECT_EQ(element<LMDocReviewContinueButton>(after, "continue")->layer()->borderWidth, 1);
    EXPECT_EQ(element<LMDocReviewRetakeButton>(after, "retake")->layer()->borderWidth, 2);
    EXPECT_EQ(element<LMInstructionsProceedButton>(after, "proceed")->layer()->borderWidth, 0);
    EXPECT_EQ(element<LMTitleLabel>(after, "title")->font(), uikit::UIFont::boldSystemFont(30));
    // Still the storyboard's value: the centred alignment was set on the description label's class
    // only.
    EXPECT_EQ(element<LMTitleLabel>(after, "title")->textAlignment(), uikit::NSTextAlignment::right);
    auto description = element<LMFaceDescriptionLabel>(after, "description");
    EXPECT_EQ(description->textAlignment(), uikit::NSTextAlignment::center);
    EXPECT_EQ(description->shadowOffset(), (graphics::CGSize{0, 2}));
    // The bold font went to the title label's class, so this label keeps the default one.
    EXPECT_EQ(description->font(), uikit::UIFont::defaultLabelFont());
    // The title shadow offset goes to the title label, not to the layer's shadow.
    auto retake = element<LMDocReviewRetakeButton>(after, "retake");
    EXPECT_EQ(retake->titleLabel()->shadowOffset(), (graphics::CGSize{1, 1}));
    // (0, -3) is the layer's own default shadow offset, so the setting did not touch it.
    EXPECT_EQ(retake->layer()->shadowOffset, (graphics::CGSize{0, -3}));
    EXPECT_EQ(element<LMFaceActivityIndicator>(after, "spinner")->color(), UIColor::red());

    // Each class has its own storage.
    EXPECT_FALSE(LMTitleLabel::currentSettings().shadowOffset);
    // Settings are optionals, so a value never set can be told from one set to zero.
    EXPECT_TRUE(LMDocReviewRetakeButton::currentSettings().titleShadowOffset.has_value());
    EXPECT_FALSE(LMInstructionsProceedButton::currentSettings().titleShadowOffset);
}

// Title colours are not applied when the view is made, unlike the settings above. They follow the
// appearance rule of UIKit, where a stored value reaches a view as it enters a window.
TEST_F(WidgetStyleTest, ForwardedTitleColoursFollowTheAppearanceRulesOfTheirClass) {
    LMInstructionsProceedButton::setTitleColor(UIColor::yellow(), uikit::UIControlState::normal);
    auto root = load();
    auto proceed = element<LMInstructionsProceedButton>(root, "proceed");
    auto retake = element<LMDocReviewRetakeButton>(root, "retake");
    // The colour was set before loading, yet the button has none while its tree is outside a
    // window.
    EXPECT_EQ(proceed->titleColor(uikit::UIControlState::normal), std::nullopt);
    auto window = uikit::UIWindow::make();
    // Joining the window is what triggers the colour, so the same button is read again afterwards.
    window->addSubview(root);
    EXPECT_EQ(proceed->titleColor(uikit::UIControlState::normal), UIColor::yellow());
    // In the same window, but of another class, so the colour does not reach it.
    EXPECT_EQ(retake->titleColor(uikit::UIControlState::normal), std::nullopt);
}

}  // namespace
