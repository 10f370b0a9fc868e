#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the screens' titles. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle. It offers no text-alignment setting: its alignment is always the storyboard's.
class LMTitleLabel : public LMLabelStyle<LMTitleLabel, LabelAlignmentSetting::notOffered> {
public:
    std::string className() const override { return "LMTitleLabel"; }

private:
    friend class uikit::UIView;
    LMTitleLabel() = default;
};

}  // namespace kavori
