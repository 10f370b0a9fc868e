/*
 * Writes storyboards as JSON into a temporary directory, loads them through a bundle and checks
 * the scenes or errors that come back. StoryTestView and StoryTestScreen are registered by class
 * name so that the scene text can name them, and the screen registers the outlets and actions
 * which the scene connects by string. Most tests start from kGoodScene: some inspect the finished
 * scene, and one swaps a single piece of its text per row and expects a matching error. Failures
 * are returned as values, so tests check hasValue before they use a result.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/Bundle.h"
#include "support/TempDir.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIButton.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UILabel.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIViewController.h"

using namespace uikit;

namespace {

// Collects awakeFromNib calls in order across views and controllers; the fixture empties it before
// a test.
std::vector<std::string> awakened;

struct StoryTestView : UIView {
    std::string className() const override { return "StoryTestView"; }
    void awakeFromNib() override { awakened.push_back("view:" + accessibilityIdentifier()); }
    // Handles its own key and hands the rest to UIView, which keeps inherited properties working
    // and lets unknown keys be reported. With "ringWidth" and 4 the field becomes 4; a value that
    // is not a number returns wrongType and leaves the field as it was.
    KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override {
        if (key == "ringWidth") {
            if (!value.number()) return KeyValueResult::wrongType;
            ringWidth = *value.number();
            return KeyValueResult::set;
        }
        return UIView::setValueForKey(key, value);
    }
    // The default differs from the scene's 4, so reading 4 proves that the runtime attribute was
    // applied.
    double ringWidth = 2;
};
// Scenes find the class by this name; a name without a registration fails the scene as an unknown
// class.
UIKIT_REGISTER_VIEW(StoryTestView);

struct StoryTestScreen : UIViewController {
    std::string className() const override { return "StoryTestScreen"; }
    // These strings must match the scene's "property" and "selector" texts exactly, the colon
    // included. An outlet is tied to the member itself, so a later assignment to the member is
    // what a lookup by name returns.
    StoryTestScreen() {
        registerOutlet("titleLabel", titleLabel);
        registerOutlet("goButton", goButton);
        registerOutlet("heightConstraint", heightConstraint);
        registerOutlet("ring", ring);
        registerAction("goTapped:", [this](const Sender& s) {
            ++taps;
            sender = s;
        });
    }
    void awakeFromNib() override { awakened.push_back("controller"); }
    // The declared type limits what an outlet accepts: connecting this one to the button "go"
    // fails the scene. Being weak, the outlets do not keep views alive.
    std::weak_ptr<UILabel> titleLabel;
    std::weak_ptr<UIButton> goButton;
    std::weak_ptr<NSLayoutConstraint> heightConstraint;
    std::weak_ptr<StoryTestView> ring;
    int taps = 0;
    Sender sender;
};
UIKIT_REGISTER_VIEW_CONTROLLER(StoryTestScreen);

// The title is pinned 40 from the top and 20 from each side; the trailing constraint puts root
// first so that its constant stays positive. The height of 30 has priority 999, which leaves room
// for "spare", inactive at first, to override it with 60. Changes to this text can break the
// substitutions made by EveryUnknownNameFailsTheSceneWithThatName, which look for exact pieces of
// it.
const char* kGoodScene = R"({"scenes": [{
  "identifier": "Main", "class": "StoryTestScreen",
  "view": {"id": "root", "class": "UIView", "properties": {"frame": [0, 0, 375, 812], "backgroundColor": "white"},
    "subviews": [
      {"id": "title", "class": "UILabel",
       "properties": {"frame": [0, 0, 100, 20], "text": "Hello", "font": {"size": 20, "weight": "bold"},
                      "textColor": "#2A3E50", "textAlignment": "center"}},
      {"id": "go", "class": "UIButton", "properties": {"buttonType": "custom", "title": "Go", "titleColor": [1, 0, 0],
                                                       "frame": [20, 100, 80, 40]}},
      {"id": "ring", "class": "StoryTestView", "properties": {"frame": [10, 10, 50, 50]},
       "runtimeAttributes": {"ringWidth": 4, "layer.cornerRadius": 25}}]},
  "constraints": [
    {"id": "titleTop", "first": "title", "firstAttribute": "top", "second": "root", "secondAttribute": "top", "constant": 40},
    {"id": "titleLead", "first": "title", "firstAttribute": "leading", "second": "root", "secondAttribute": "leading", "constant": 20},
    {"id": "titleTrail", "first": "root", "firstAttribute": "trailing", "second": "title", "secondAttribute": "trailing", "constant": 20},
    {"id": "titleHeight", "first": "title", "firstAttribute": "height", "constant": 30, "priority": 999,
     "identifier": "h", "archived": true},
    {"id": "spare", "first": "title", "firstAttribute": "height", "constant": 60, "active": false}],
  "outlets": [
    {"source": "controller", "property": "titleLabel", "destination": "title"},
    {"source": "controller", "property": "goButton", "destination": "go"},
    {"source": "controller", "property": "heightConstraint", "destination": "spare"},
    {"source": "controller", "property": "ring", "destination": "ring"}],
  "actions": [{"source": "go", "event": "touchUpInside", "destination": "controller", "selector": "goTapped:"}]
}]})";

struct StoryboardTest : ::testing::Test {
    kavori::testing::TempDir dir;
    std::shared_ptr<foundation::Bundle> bundle;

    void SetUp() override { awakened.clear(); }

    // Replaces Test.storyboard.json on each call, so one test can load several texts in turn. A
    // load error is recorded as a test failure and null is returned; callers must therefore assert
    // the result before using it. ASSERT macros cannot stand here because the function returns a
    // value.
    std::shared_ptr<UIStoryboard> load(const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the loader reads it.
        std::ofstream(dir.path() / "Test.storyboard.json") << text;
        bundle = std::make_shared<foundation::Bundle>(dir.path());
        auto sb = UIStoryboard::load("Test", bundle);
        EXPECT_TRUE(sb.hasValue()) << (sb.hasValue() ? "" : sb.error().localizedDescription());
        return sb.hasValue() ? sb.value() : nullptr;
    }
};

TEST_F(StoryboardTest, MakesTheSceneAndWiresOutletsActionsAndConstraints) {
    auto sb = load(kGoodScene);
    ASSERT_TRUE(sb);
    auto made = sb->instantiate<StoryTestScreen>("Main");
    ASSERT_TRUE(made.hasValue()) << made.error().localizedDescription();
    auto screen = made.value();
    EXPECT_EQ(screen->storyboard(), sb);

    auto title = screen->titleLabel.lock();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Hello");
    EXPECT_EQ(title->font(), UIFont::systemFont(20, UIFont::Weight::bold));
    // The scene's "#2A3E50" read in pairs: 2A is 42, 3E is 62 and 50 is 80.
    EXPECT_EQ(title->textColor(), graphics::UIColor::rgb255(42, 62, 80));
    EXPECT_EQ(title->textAlignment(), NSTextAlignment::center);
    // The scene does not set this; taking part in constraints turns it off.
    EXPECT_FALSE(title->translatesAutoresizingMaskIntoConstraints());

    auto ring = screen->ring.lock();
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->ringWidth, 4);
    // The dotted key "layer.cornerRadius" is followed through the view to its layer.
    EXPECT_EQ(ring->layer()->cornerRadius, 25);

    // awakeFromNib: every view, then the controller, after the wiring.
    EXPECT_EQ(awakened, (std::vector<std::string>{"view:ring", "controller"}));

    // The view loads on first use and lays out by its constraints.
    const auto& root = screen->view();
    root->layoutIfNeeded();
    // The width is 375 - 20 - 20 = 335, although the scene's own frame gave the title 100 by 20.
    EXPECT_EQ(title->frame(), graphics::CGRect(20, 40, 335, 30));
    ASSERT_EQ(title->constraints().size(), 3u);

    // An inactive constraint behind a weak outlet stays alive with its screen.
    auto spare = screen->heightConstraint.lock();
    ASSERT_TRUE(spare);
    EXPECT_FALSE(spare->isActive());
    spare->setActive(true);
    // Two heights now disagree, 30 at priority 999 and 60 at 1000. The higher priority wins, so
    // the next layout gives 60.
    spare->setPriority(1000);
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(title->frame().size.height, 60);

    auto go = screen->goButton.lock();
    ASSERT_TRUE(go);
    EXPECT_EQ(go->buttonType(), UIButtonType::custom);
    EXPECT_EQ(go->actionsForEvent(UIControlEvent::touchUpInside), (std::vector<std::string>{"goTapped:"}));
    EXPECT_TRUE(go->simulateTap());
    EXPECT_EQ(screen->taps, 1);
    EXPECT_EQ(screen->sender, go);

    // Outlets are weak: the views live as long as the hierarchy does.
    std::weak_ptr<UIView> weakRoot = root;
    screen.reset();
    // The result still holds a second strong pointer to the screen, so it must be overwritten as
    // well before the screen can go. The locals title, ring and go may stay, since a subview holds
    // its superview weakly.
    made = foundation::Expected<std::shared_ptr<StoryTestScreen>, foundation::Error>::failure({});
    EXPECT_TRUE(weakRoot.expired());
}


TEST_F(StoryboardTest, AnOutletIsReadByNameAsItIsNow) {
    auto sb = load(kGoodScene);
    ASSERT_TRUE(sb);
    auto made = sb->instantiate<StoryTestScreen>("Main");
    ASSERT_TRUE(made.hasValue()) << made.error().localizedDescription();
    auto screen = made.value();
    EXPECT_EQ(screen->outletValue("goButton"), screen->goButton.lock());
    EXPECT_EQ(screen->outletValue("heightConstraint"), screen->heightConstraint.lock());

    // The screen's own later assignment is what the name gives, and an emptied outlet gives none.
    auto other = UIButton::make();
    screen->goButton = other;
    EXPECT_EQ(screen->outletValue("goButton"), other);
    // This was the last strong pointer to the button, so the weak outlet empties by itself.
    other.reset();
    EXPECT_EQ(screen->outletValue("goButton"), nullptr);
    EXPECT_EQ(screen->outletValue("noSuchOutlet"), nullptr);
}


// Replaces the first match only. A missing match is recorded as a failure, so a reworded scene
// cannot turn a row into a test of the unchanged text.
std::string sub(std::string s, const std::string& from, const std::string& to) {
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST_F(StoryboardTest, EveryUnknownNameFailsTheSceneWithThatName) {
    // Each row pairs an edit of the good scene with text the error must contain. The edits start
    // from the untouched scene, so a row carries one fault and its message cannot come from
    // another.
    const std::vector<std::pair<std::function<std::string(std::string)>, std::string>> rows = {
        {[](std::string s) { return sub(s, R"("class": "StoryTestView")", R"("class": "NoSuchView")"); },
         "element 'ring' names the unknown class 'NoSuchView'"},
        {[](std::string s) { return sub(s, R"("class": "StoryTestScreen")", R"("class": "NoSuchScreen")"); },
         "the view controller class 'NoSuchScreen' is unknown"},
        {[](std::string s) { return sub(s, R"("property": "titleLabel")", R"("property": "subtitleLabel")"); },
         "class 'StoryTestScreen' has no outlet 'subtitleLabel'"},
        {[](std::string s) { return sub(s, R"("selector": "goTapped:")", R"("selector": "stopTapped:")"); },
         "class 'StoryTestScreen' has no action 'stopTapped:'"},
        {[](std::string s) { return sub(s, R"("ringWidth": 4)", R"("ringColour": 4)"); },
         "element 'ring' (StoryTestView) has no property 'ringColour'"},
        {[](std::string s) { return sub(s, R"("text": "Hello")", R"("txt": "Hello")"); },
         "element 'title' (UILabel): txt: expected a property of UILabel"},
        {[](std::string s) { return sub(s, R"("textColor": "#2A3E50")", R"("textColor": "#2A3E5")"); },
         "element 'title' (UILabel): textColor: expected a value of another form"},
        {[](std::string s) { return sub(s, R"("destination": "title"})", R"("destination": "go"})"); },
         "outlet 'titleLabel' of class 'StoryTestScreen' cannot hold 'go'"},
        {[](std::string s) { return sub(s, R"("second": "root", "secondAttribute": "top")", R"("second": "nobody", "secondAttribute": "top")"); },
         "constraint 'titleTop' names the unknown element 'nobody'"},
        {[](std::string s) { return sub(s, R"("firstAttribute": "leading")", R"("firstAttribute": "start")"); },
         "constraint 'titleLead' has the unknown attribute 'start'"},
    };
    for (const auto& [edit, message] : rows) {
        auto sb = load(edit(kGoodScene));
        // Loading still succeeds because the edited text is well-formed JSON; the names are
        // checked when the scene is instantiated.
        ASSERT_TRUE(sb);
        auto made = sb->instantiateViewController("Main");
        ASSERT_FALSE(made.hasValue()) << message;
        EXPECT_EQ(made.error().domain, kStoryboardErrorDomain);
        // Looks for the message as a part of the description, which may carry more text around it.
        EXPECT_NE(made.error().localizedDescription().find(message), std::string::npos)
            << made.error().localizedDescription();
    }
}

TEST_F(StoryboardTest, MissingFilesScenesAndWrongClassesAreErrors) {
    auto missing = UIStoryboard::load("Nowhere", std::make_shared<foundation::Bundle>(dir.path()));
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().code, static_cast<std::int64_t>(StoryboardError::notFound));

    // Opens an array and an object without closing them, so the failure comes from loading, before
    // any scene is asked for.
    std::ofstream(dir.path() / "Broken.storyboard.json") << "{\"scenes\": [";
    auto broken = UIStoryboard::load("Broken", std::make_shared<foundation::Bundle>(dir.path()));
    ASSERT_FALSE(broken.hasValue());
    EXPECT_EQ(broken.error().code, static_cast<std::int64_t>(StoryboardError::malformed));

    auto sb = load(kGoodScene);
    ASSERT_TRUE(sb);
    EXPECT_EQ(sb->sceneIdentifiers(), (std::vector<std::string>{"Main"}));
    auto unknown = sb->instantiateViewController("Other");
    ASSERT_FALSE(unknown.hasValue());
    EXPECT_NE(unknown.error().localizedDescription().find("no scene 'Other'"), std::string::npos);
    // The scene makes a StoryTestScreen, which is not an OtherScreen, so the typed instantiate
    // returns an error rather than a pointer of the wrong type.
    struct OtherScreen : UIViewController {};
    auto wrong = sb->instantiate<OtherScreen>("Main");
    EXPECT_FALSE(wrong.hasValue());
}

}  // namespace
