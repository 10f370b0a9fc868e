#pragma once

#include <optional>
#include <string>

#include "graphics/UIColor.h"
#include "uikit/UIButton.h"

namespace kavori {

// The style class of a camera button: its image tint colour is one process-wide
// class setting (RGB(42, 62, 80) until the host sets another), applied when a
// button is made from the storyboard. setImageTintColor is a class method. Main
// thread.
class LMCameraButton : public uikit::UIButton {
public:
    std::string className() const override { return "LMCameraButton"; }

    static void setImageTintColor(graphics::UIColor color);
    static graphics::UIColor imageTintColor();

    bool initWithCoder(const uikit::NSCoder& coder) override;

private:
    friend class uikit::UIView;
    LMCameraButton() = default;
};

}  // namespace kavori
