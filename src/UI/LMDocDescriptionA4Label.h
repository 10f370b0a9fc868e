#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the document capture screen's A4 description. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle.
class LMDocDescriptionA4Label : public LMLabelStyle<LMDocDescriptionA4Label, LabelAlignmentSetting::offered> {
public:
    std::string className() const override { return "LMDocDescriptionA4Label"; }

private:
    friend class uikit::UIView;
    LMDocDescriptionA4Label() = default;
};

}  // namespace kavori
