/*
 * Shows a short message over a view and takes it away again after a delay. The text is measured
 * first, the box is sized around it with 10 points of padding on every side, and a one-shot timer
 * then starts the fade, whose completion removes the box.
 */
#include "uikit/ToastView.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "uikit/TextLayout.h"
#include "uikit/UILabel.h"

namespace uikit {

std::shared_ptr<ToastView> ToastView::show(const std::shared_ptr<UIView>& view, const std::string& message,
                                           double duration) {
    assertMainThread("ToastView::show");
    auto toast = std::make_shared<ToastView>();
    toast->message_ = message;
    const auto font = UIFont::systemFont(16);
    const auto bounds = view->bounds();
    // A view 400 wide allows 300 points of text; the floor of 40 keeps the width positive in very
    // narrow views.
    const double maxWidth = std::max(40.0, bounds.width() * 0.8 - 20);
    const auto textSize = TextLayout::measure(message, font, maxWidth, 0);
    const double w = std::min(maxWidth, textSize.width) + 20;
    const double h = textSize.height + 20;
    // The default position: centred, its bottom 10 points above the view's bottom.
    toast->setFrame({bounds.midX() - w / 2, bounds.maxY() - 10 - h, w, h});
    toast->setBackgroundColor(graphics::UIColor::black().withAlphaComponent(0.8));
    toast->layer()->cornerRadius = 10;
    toast->layer()->shadowOpacity = 0.8f;
    toast->label_ = UILabel::make({10, 10, w - 20, h - 20});
    toast->label_->setText(message);
    toast->label_->setFont(font);
    toast->label_->setTextColor(graphics::UIColor::white());
    toast->label_->setNumberOfLines(0);
    toast->label_->setTextAlignment(NSTextAlignment::left);
    toast->addSubview(toast->label_);
    view->addSubview(toast);

    std::weak_ptr<ToastView> weak = toast;
    // The timer holds the toast weakly, so one that is already gone is skipped. The duration runs
    // until the fade begins, and the fade time comes on top.
    foundation::RunLoop::main().scheduleTimer(foundation::seconds(duration), false, [weak](foundation::Timer&) {
        auto t = weak.lock();
        if (!t) return;
        UIView::animate(kFadeDuration, [t] { t->setAlpha(0); }, [weak](bool) {
            if (auto gone = weak.lock()) gone->removeFromSuperview();
        });
    });
    return toast;
}

}  // namespace uikit
