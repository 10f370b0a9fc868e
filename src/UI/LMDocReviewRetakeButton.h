#pragma once

#include <string>

#include "UI/LMBorderButtonStyle.h"

namespace kavori {

// The style class of the document review screen's retake button. Made only from the storyboard; the host restyles it
// with the class-level setters of LMBorderButtonStyle (by default a 2-point dark blue border on white).
class LMDocReviewRetakeButton : public LMBorderButtonStyle<LMDocReviewRetakeButton> {
public:
    std::string className() const override { return "LMDocReviewRetakeButton"; }
    static BorderButtonSettings defaultSettings();

private:
    friend class uikit::UIView;
    LMDocReviewRetakeButton() = default;
};

}  // namespace kavori
