#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the face instructions' bottom texts. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle. It offers no text-alignment setting: its alignment is always the storyboard's.
class LMFaceInstructionBottomLabel : public LMLabelStyle<LMFaceInstructionBottomLabel, LabelAlignmentSetting::notOffered> {
public:
    std::string className() const override { return "LMFaceInstructionBottomLabel"; }

private:
    friend class uikit::UIView;
    LMFaceInstructionBottomLabel() = default;
};

}  // namespace kavori
