/*
 * Works out, without any view, how the document screens frame a configuration and which area of
 * the camera view is cropped. choose settles the ratio and layouts, frameSize turns a ratio into
 * points, and captureArea undoes the same inset to find the hole again.
 */
#include "Document/LMDocFrameLayout.h"

#include <cmath>

namespace kavori {

namespace {

using Type = KavoriParams::DocumentType;

// An enum variable can hold a number that matches no enumerator; the round trip through the raw
// value finds that out.
bool isKnownType(Type type) { return KavoriParams::fromRawValue<Type>(KavoriParams::rawValue(type)).has_value(); }

}  // namespace

DocFrameChoice LMDocFrameLayout::choose(const LMDocConfig& config) {
    DocFrameChoice choice;
    const double ratio = config.getAspectRatio();
    // The finite test is needed besides the sign test, since NaN <= 0 is false. The untouched
    // defaults, card layouts at 0.625, are returned.
    if (!isKnownType(config.documentType) || !std::isfinite(ratio) || ratio <= 0) return choice;
    choice.ratio = ratio;
    switch (config.documentType) {
    case Type::card:
    case Type::passport: break;
    case Type::a4:
        choice.textLayout = DocLayout::a4;
        choice.frameHeight = DocLayout::a4;
        break;
    case Type::other:
        // The two limits differ only at exactly 1.0, which keeps the card texts but takes the A4
        // frame.
        if (ratio > 1.0) choice.textLayout = DocLayout::a4;
        if (ratio >= 1.0) choice.frameHeight = DocLayout::a4;
        break;
    }
    return choice;
}

DocFrameSize LMDocFrameLayout::frameSize(graphics::CGFloat width, graphics::CGFloat inset, double ratio) {
    DocFrameSize size;
    // Width 375, inset 20 and ratio 0.625 give a hole of 335 x 209.375 and a frame 249.375 high.
    // Nothing is clamped, so width must exceed twice the inset.
    size.holeWidth = width - 2 * inset;
    size.holeHeight = size.holeWidth * ratio;
    size.frameHeight = size.holeHeight + 2 * inset;
    return size;
}

DocCaptureArea LMDocFrameLayout::captureArea(graphics::CGRect porthole, graphics::CGFloat inset, bool addPadding,
                                             graphics::CGFloat screenWidth) {
    const graphics::CGFloat holeHeight = porthole.height() - 2 * inset;
    if (!addPadding) {
        return {{porthole.minX() + inset, porthole.minY() + inset}, porthole.width() - 2 * inset, holeHeight};
    }
    // A porthole at y 200, 240 high with inset 20, has a 200-point hole from 220; padded, the area
    // starts at 180 and is 280 high.
    return {{0, porthole.minY() + inset - kPaddingHeight * holeHeight},
            screenWidth,
            (1 + 2 * kPaddingHeight) * holeHeight};
}

std::string LMDocFrameLayout::documentTypeName(KavoriParams::DocumentType type) {
    switch (type) {
    case Type::card: return "Card";
    case Type::a4: return "A4";
    case Type::passport: return "Passport";
    case Type::other: return "Other";
    }
    return "Card";
}

foundation::Dictionary LMDocFrameLayout::launchProperties(const LMDocConfig& config,
                                                          const std::optional<std::string>& shownTitle,
                                                          const std::optional<std::string>& shownSubText) {
    foundation::Dictionary properties{
        {"Show Instructions Page", config.showInstructionsPage},
        {"Show Review Page", config.showReviewPage},
        {"Document Type", documentTypeName(config.documentType)},
        {"Title Text", shownTitle.value_or("")},
        {"Sub Text", shownSubText.value_or("")},
        {"Show Flash Button", config.showFlashButton},
    };
    // The ratio the screen frames with: a configured one that frames as a card (not a
    // finite number above 0) would make the event impossible to send as JSON.
    if (config.documentType == Type::other) properties["Aspect Ratio"] = choose(config).ratio;
    return properties;
}

}  // namespace kavori
