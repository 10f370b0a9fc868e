#pragma once

#include <string>

#include "UI/LMBorderButtonStyle.h"

namespace kavori {

// The style class of the proceed button of both instructions screens. Made only from the storyboard; the host restyles it
// with the class-level setters of LMBorderButtonStyle (by default a dark blue fill).
class LMInstructionsProceedButton : public LMBorderButtonStyle<LMInstructionsProceedButton> {
public:
    std::string className() const override { return "LMInstructionsProceedButton"; }
    static BorderButtonSettings defaultSettings();

private:
    friend class uikit::UIView;
    LMInstructionsProceedButton() = default;
};

}  // namespace kavori
