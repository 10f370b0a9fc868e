#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the face capture screen's guidance line. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle.
class LMFaceDescriptionLabel : public LMLabelStyle<LMFaceDescriptionLabel, LabelAlignmentSetting::offered> {
public:
    std::string className() const override { return "LMFaceDescriptionLabel"; }

private:
    friend class uikit::UIView;
    LMFaceDescriptionLabel() = default;
};

}  // namespace kavori
