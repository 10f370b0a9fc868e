#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Core/KavoriParams.h"

namespace kavori {

// Document-capture settings. The host creates one, fills it through the setters and
// hands it to LMDocsViewController::start; the screens keep a reference to this same
// object and read the fields below directly (hosts use the setters only). Present
// texts are shown unchanged; absent ones make the screen show its localised default.
// Main thread.
class LMDocConfig : public foundation::Object {
public:
    LMDocConfig() = default;

    void setDocumentType(KavoriParams::DocumentType type) { documentType = type; }
    // A raw integer is stored unchecked: the field may hold a value outside the cases.
    void setDocumentType(std::int64_t rawType) { documentType = static_cast<KavoriParams::DocumentType>(rawType); }
    void setAspectRatio(double ratio) { aspectRatio = ratio; }
    void setDocCaptureTitle(const std::string& text) { capturePageTitleText = text; }
    void setDocCaptureDescription(const std::string& text) { capturePageDescriptionText = text; }
    void setDocReviewTitle(const std::string& text) { reviewPageTitleText = text; }
    void setDocReviewDescription(const std::string& text) { reviewPageDescriptionText = text; }
    void setDocCaptureSubText(const std::string& text) { capturePageSubText = text; }
    void setShouldShowReviewPage(bool show) { showReviewPage = show; }
    void setShouldShowInstructionsPage(bool show) { showInstructionsPage = show; }
    void setShouldShowFlashButton(bool show) { showFlashButton = show; }
    void setShouldAddPadding(bool pad) { addPadding = pad; }

    // Frame height divided by width for the document type: card 0.625, A4 1.4,
    // passport 0.68, other the aspectRatio field. A type outside the four (possible
    // through the raw setter) frames like other.
    double getAspectRatio() const;

    KavoriParams::DocumentType documentType = KavoriParams::DocumentType::card;
    double aspectRatio = 0.625;
    bool showFlashButton = false;
    bool addPadding = true;
    std::optional<std::string> capturePageTitleText;
    std::optional<std::string> capturePageDescriptionText;
    std::optional<std::string> reviewPageTitleText;
    std::optional<std::string> reviewPageDescriptionText;
    std::optional<std::string> capturePageSubText;
    bool showReviewPage = false;
    bool showInstructionsPage = false;
};

}  // namespace kavori
