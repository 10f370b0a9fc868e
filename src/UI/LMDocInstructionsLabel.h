#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the document instructions' texts. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle.
class LMDocInstructionsLabel : public LMLabelStyle<LMDocInstructionsLabel, LabelAlignmentSetting::offered> {
public:
    std::string className() const override { return "LMDocInstructionsLabel"; }

private:
    friend class uikit::UIView;
    LMDocInstructionsLabel() = default;
};

}  // namespace kavori
