#pragma once

#include <memory>
#include <string>

#include "uikit/UIView.h"

namespace uikit {

class UILabel;

// A transient message over a view: a rounded dark box with white text near the
// bottom (the default position and style), shown for a duration on the main run
// loop's clock, then faded out (kFadeDuration) and removed. Main thread only.
//
//   uikit::ToastView::show(screen->view(), "Face not detected. Please try again", 2.0);
class ToastView : public UIView {
public:
    static constexpr double kFadeDuration = 0.2;
    static constexpr double kDefaultDuration = 3.0;

    // Adds the toast on top of view's subviews and returns it.
    static std::shared_ptr<ToastView> show(const std::shared_ptr<UIView>& view, const std::string& message,
                                           double duration = kDefaultDuration);

    std::string className() const override { return "ToastView"; }
    const std::string& message() const { return message_; }

    ToastView() = default;

private:
    std::string message_;
    std::shared_ptr<UILabel> label_;
};

}  // namespace uikit
