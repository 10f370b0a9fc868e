#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the face instructions' top texts. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle. It offers no text-alignment setting: its alignment is always the storyboard's.
class LMFaceInstructionTopLabel : public LMLabelStyle<LMFaceInstructionTopLabel, LabelAlignmentSetting::notOffered> {
public:
    std::string className() const override { return "LMFaceInstructionTopLabel"; }

private:
    friend class uikit::UIView;
    LMFaceInstructionTopLabel() = default;
};

}  // namespace kavori
