#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "uikit/UIView.h"

namespace kavori {

// Placeholder of the document camera view until the camera views land: the members
// the document screen calls, no camera behind them.
using DocCameraCompletion =
    std::function<void(std::optional<foundation::Error>, std::optional<foundation::Dictionary>)>;

class LMDocCamera : public uikit::UIView {
public:
    std::string className() const override { return "LMDocCamera"; }

    DocCameraCompletion completionHandler = [](std::optional<foundation::Error>, std::optional<foundation::Dictionary>) {};
    graphics::CGFloat middleViewHeight = 150;
    graphics::CGFloat middleViewWidth = 150;
    graphics::CGPoint cardOrigin{0, 0};

    void startCamera(DocCameraCompletion completion) {
        completionHandler = std::move(completion);
        running = true;
    }
    void updateCameraOrientation() {}
    void stopCamera() { running = false; }
    void captureImage() { ++captures; }
    void toggleTorch() {}

    bool running = false;
    int captures = 0;

private:
    friend class uikit::UIView;
    LMDocCamera() = default;
};

}  // namespace kavori
