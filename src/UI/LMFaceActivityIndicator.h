#pragma once

#include <optional>
#include <string>

#include "graphics/UIColor.h"
#include "uikit/UIActivityIndicatorView.h"

namespace kavori {

// The style class of the face screen's processing spinner: style and colour, each one
// process-wide class setting, empty until the host sets it, applied when an
// indicator is made from the storyboard. setStyle and setColor are class methods and
// hide the instance setters of those names. Main thread.
class LMFaceActivityIndicator : public uikit::UIActivityIndicatorView {
public:
    std::string className() const override { return "LMFaceActivityIndicator"; }

    static void setStyle(uikit::UIActivityIndicatorViewStyle style);
    static void setColor(graphics::UIColor color);
    static std::optional<uikit::UIActivityIndicatorViewStyle> styleSetting();
    static std::optional<graphics::UIColor> colorSetting();

    bool initWithCoder(const uikit::NSCoder& coder) override;

private:
    friend class uikit::UIView;
    LMFaceActivityIndicator() = default;
};

}  // namespace kavori
