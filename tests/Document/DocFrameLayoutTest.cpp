// The document screens' arithmetic without a window: the layout and frame choice by
// document type, the frame numbers and the capture area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Document/LMDocFrameLayout.h"

namespace {

using kavori::DocLayout;
using kavori::LMDocConfig;
using kavori::LMDocFrameLayout;
using Type = kavori::KavoriParams::DocumentType;

// One row of the table: the type and custom ratio that go in, and the ratio and the two layouts
// expected back. The text layout and the frame height are separate fields because they can differ,
// as they do at a ratio of exactly 1.0.
struct ChoiceCase {
    const char* name;
    std::int64_t rawType;
    double aspectRatio;
    double ratio;
    DocLayout textLayout;
    DocLayout frameHeight;
};

// GoogleTest finds this by its name and argument type and prints the row's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class DocFrameChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DocFrameChoiceTest, TypeAndRatioChooseTheLayouts) {
    const ChoiceCase& c = GetParam();
    LMDocConfig config;
    // The raw integer goes in without a cast to the enum, which lets the table try values such as
    // 7 and -1 that name no type.
    config.setDocumentType(c.rawType);
    config.setAspectRatio(c.aspectRatio);
    const auto choice = LMDocFrameLayout::choose(config);
    EXPECT_DOUBLE_EQ(choice.ratio, c.ratio);
    EXPECT_EQ(choice.textLayout, c.textLayout);
    EXPECT_EQ(choice.frameHeight, c.frameHeight);
}

// NaN compares false with everything, so a plain test against 1.0 would not sort it out; the
// other_nan row expects the card ratio 0.625 for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, DocFrameChoiceTest,
    ::testing::Values(
        // The custom ratio is ignored for the three fixed shapes.
        ChoiceCase{"card", 0, 2.0, 0.625, DocLayout::card, DocLayout::card},
        ChoiceCase{"a4", 1, 0.3, 1.4, DocLayout::a4, DocLayout::a4},
        ChoiceCase{"passport", 2, 2.0, 0.68, DocLayout::card, DocLayout::card},
        ChoiceCase{"other_0_99", 3, 0.99, 0.99, DocLayout::card, DocLayout::card},
        // Exactly 1.0: card texts above the A4 frame.
        ChoiceCase{"other_1_0", 3, 1.0, 1.0, DocLayout::card, DocLayout::a4},
        ChoiceCase{"other_1_01", 3, 1.01, 1.01, DocLayout::a4, DocLayout::a4},
        // Ratios no frame can have, and types outside the four, frame as a card.
        ChoiceCase{"other_nan", 3, kNaN, 0.625, DocLayout::card, DocLayout::card},
        ChoiceCase{"other_infinite", 3, kInfinity, 0.625, DocLayout::card, DocLayout::card},
        ChoiceCase{"other_zero", 3, 0.0, 0.625, DocLayout::card, DocLayout::card},
        ChoiceCase{"other_negative", 3, -1.4, 0.625, DocLayout::card, DocLayout::card},
        ChoiceCase{"raw_7", 7, 2.0, 0.625, DocLayout::card, DocLayout::card},
        ChoiceCase{"raw_minus_1", -1, 1.4, 0.625, DocLayout::card, DocLayout::card}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(DocFrameLayoutTest, ACardOnAPhoneWidthFramesAndCropsTheHole) {
    // The hole is the width less the inset on both sides, 375 - 2 * 20 = 335. Its height is 335 *
    // 0.625 = 209.375, and the frame adds the inset above and below: 209.375 + 40 = 249.375.
    const auto size = LMDocFrameLayout::frameSize(375, 20, 0.625);
    EXPECT_EQ(size.holeWidth, 335);
    EXPECT_EQ(size.holeHeight, 209.375);
    EXPECT_EQ(size.frameHeight, 249.375);

    const graphics::CGRect porthole{0, 281, 375, size.frameHeight};
    // Without padding the crop is the hole: the porthole moved in by the inset, so the top is 281
    // + 20 = 301.
    const auto hole = LMDocFrameLayout::captureArea(porthole, 20, false, 375);
    EXPECT_EQ(hole.origin, (graphics::CGPoint{20, 301}));
    EXPECT_EQ(hole.width, 335);
    EXPECT_EQ(hole.height, 209.375);

    // With padding the crop takes the full width and grows by a fifth of the hole's height above
    // and below: 209.375 * 0.2 = 41.875, and 209.375 + 2 * 41.875 = 293.125.
    const auto padded = LMDocFrameLayout::captureArea(porthole, 20, true, 375);
    EXPECT_EQ(padded.origin, (graphics::CGPoint{0, 301 - 41.875}));
    EXPECT_EQ(padded.width, 375);
    EXPECT_DOUBLE_EQ(padded.height, 293.125);
}

TEST(DocFrameLayoutTest, AnOffsetPortholeMovesTheHoleButThePaddedCropStartsAtTheLeftEdge) {
    const graphics::CGRect porthole{10, 100, 300, 200};
    // The hole starts at 10 + 15 = 25 and 100 + 15 = 115 and measures 300 - 30 = 270 by 200 - 30 =
    // 170.
    const auto hole = LMDocFrameLayout::captureArea(porthole, 15, false, 320);
    EXPECT_EQ(hole.origin, (graphics::CGPoint{25, 115}));
    EXPECT_EQ(hole.width, 270);
    EXPECT_EQ(hole.height, 170);
    // The porthole's x of 10 has no part in the padded crop. Vertically it grows by 170 * 0.2 = 34
    // on each side, giving 170 + 68 = 238.
    const auto padded = LMDocFrameLayout::captureArea(porthole, 15, true, 320);
    EXPECT_EQ(padded.origin, (graphics::CGPoint{0, 115 - 34}));
    EXPECT_EQ(padded.width, 320);
    EXPECT_DOUBLE_EQ(padded.height, 238);
}

TEST(DocFrameLayoutTest, LaunchPropertiesNameTheTypeAndCarryTheRatioOnlyForOther) {
    LMDocConfig config;
    config.setShouldShowReviewPage(true);
    config.setShouldShowFlashButton(true);
    auto card = LMDocFrameLayout::launchProperties(config, std::string("ID Card"), std::nullopt);
    // The whole dictionary is compared, so an Aspect Ratio key would fail here. The absent sub
    // text is sent as an empty string, not left out.
    EXPECT_EQ(card, (foundation::Dictionary{{"Show Instructions Page", false},
                                            {"Show Review Page", true},
                                            {"Document Type", "Card"},
                                            {"Title Text", "ID Card"},
                                            {"Sub Text", ""},
                                            {"Show Flash Button", true}}));

    config.setDocumentType(Type::other);
    config.setAspectRatio(1.25);
    config.setShouldShowInstructionsPage(true);
    auto other = LMDocFrameLayout::launchProperties(config, std::nullopt, std::string("Back"));
    EXPECT_EQ(other.at("Document Type"), foundation::Value("Other"));
    EXPECT_EQ(other.at("Aspect Ratio"), foundation::Value(1.25));
    EXPECT_EQ(other.at("Title Text"), foundation::Value(""));
    EXPECT_EQ(other.at("Sub Text"), foundation::Value("Back"));
    EXPECT_EQ(other.at("Show Instructions Page"), foundation::Value(true));

    // 9 lies outside the four types and is named Card, in line with the card frame that choose()
    // gives such values.
    const std::pair<std::int64_t, const char*> names[] = {{0, "Card"}, {1, "A4"}, {2, "Passport"}, {3, "Other"},
                                                          {9, "Card"}};
    for (const auto& [raw, name] : names) {
        EXPECT_EQ(LMDocFrameLayout::documentTypeName(static_cast<Type>(raw)), name) << raw;
    }
}

}  // namespace
