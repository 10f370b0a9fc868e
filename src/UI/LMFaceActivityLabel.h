#pragma once

#include <string>

#include "UI/LMLabelStyle.h"

namespace kavori {

// The style class of the face screen's processing text. Made only from the storyboard; the host restyles it
// with the class-level setters of LMLabelStyle.
class LMFaceActivityLabel : public LMLabelStyle<LMFaceActivityLabel, LabelAlignmentSetting::offered> {
public:
    std::string className() const override { return "LMFaceActivityLabel"; }

private:
    friend class uikit::UIView;
    LMFaceActivityLabel() = default;
};

}  // namespace kavori
