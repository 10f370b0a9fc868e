#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the document capture screen's side text. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle.
class LMDocSubTextLabel : public LMLabelStyle<LMDocSubTextLabel, LabelAlignmentSetting::offered> {
public:
    std::string className() const override { return "LMDocSubTextLabel"; }

private:
    friend class uikit::UIView;
    LMDocSubTextLabel() = default;
};

}  // namespace kavori
