#pragma once

#include <string>

#include "UI/LMBorderButtonStyle.h"

namespace kavori {

// The style class of the document review screen's continue button. Made only from the storyboard; the host restyles it
// with the class-level setters of LMBorderButtonStyle (by default a dark blue fill).
class LMDocReviewContinueButton : public LMBorderButtonStyle<LMDocReviewContinueButton> {
public:
    std::string className() const override { return "LMDocReviewContinueButton"; }
    static BorderButtonSettings defaultSettings();

private:
    friend class uikit::UIView;
    LMDocReviewContinueButton() = default;
};

}  // namespace kavori
