#pragma once

#include <optional>
#include <string>

#include "Core/LMDocConfig.h"
#include "foundation/Value.h"
#include "graphics/Geometry.h"

namespace kavori {

// Which of the two scene layouts a document shape takes.
enum class DocLayout { card, a4 };

// How the document screens frame a configuration, computed without a view.
struct DocFrameChoice {
    // Frame height divided by width; always finite and above 0.
    double ratio = 0.625;
    // The texts' layout: the A4 one shows the second description instead of the
    // description box (capture and review screens).
    DocLayout textLayout = DocLayout::card;
    // Which frame-height constraint the capture screen activates.
    DocLayout frameHeight = DocLayout::card;
};

// The frame numbers of one screen width, in points.
struct DocFrameSize {
    graphics::CGFloat holeWidth = 0;
    graphics::CGFloat holeHeight = 0;
    // The porthole's height: the hole plus its inset above and below.
    graphics::CGFloat frameHeight = 0;
};

// The rectangle of the camera view that a capture is cropped to, in its points.
struct DocCaptureArea {
    graphics::CGPoint origin;
    graphics::CGFloat width = 0;
    graphics::CGFloat height = 0;
};

// The arithmetic of the document screens: frame choice by document type, frame size,
// capture area with and without padding, and the analytics texts. Plain functions,
// any thread.
class LMDocFrameLayout {
public:
    // The padding above and below the hole, as a fraction of its height.
    static constexpr double kPaddingHeight = 0.2;

    // Card and passport take the card layouts; A4 the A4 ones; other takes the A4
    // texts above a ratio of 1.0 and the A4 frame from 1.0 up. A ratio that is not a
    // finite number above 0, or a type outside the four, frames as a card: no NaN or
    // infinite size reaches a frame, a division or a drawing.
    static DocFrameChoice choose(const LMDocConfig& config);

    static DocFrameSize frameSize(graphics::CGFloat width, graphics::CGFloat inset, double ratio);

    // The porthole's hole exactly, or, with padding, the full screen width and the hole
    // grown by kPaddingHeight of its height above and below. porthole is the porthole's
    // frame in the camera view's coordinates.
    static DocCaptureArea captureArea(graphics::CGRect porthole, graphics::CGFloat inset, bool addPadding,
                                      graphics::CGFloat screenWidth);

    // "Card", "A4", "Passport" or "Other"; a type outside the four is named as the card
    // it is framed as.
    static std::string documentTypeName(KavoriParams::DocumentType type);

    // The properties of "Doc Capture Launched"; "Aspect Ratio" (type other only) is the
    // ratio of choose().
    static foundation::Dictionary launchProperties(const LMDocConfig& config,
                                                   const std::optional<std::string>& shownTitle,
                                                   const std::optional<std::string>& shownSubText);
};

}  // namespace kavori
