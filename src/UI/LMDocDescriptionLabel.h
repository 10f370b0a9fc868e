#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the document capture screen's description. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle.
class LMDocDescriptionLabel : public LMLabelStyle<LMDocDescriptionLabel, LabelAlignmentSetting::offered> {
public:
    std::string className() const override { return "LMDocDescriptionLabel"; }

private:
    friend class uikit::UIView;
    LMDocDescriptionLabel() = default;
};

}  // namespace kavori
