#include "UI/RippleView.h"

#include "graphics/UIBezierPath.h"
#include "uikit/CAShapeLayer.h"
#include "uikit/UIView.h"

namespace kavori {

namespace {

// The disc itself: its colour is its background, and every drawing gives it a round
// mask (a rounded rectangle with half the width as radius).
class RippleView : public uikit::UIView {
public:
    RippleView(graphics::CGRect frame, graphics::UIColor color) : uikit::UIView(frame) { setBackgroundColor(color); }

    std::string className() const override { return "RippleView"; }
    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect) override {
        auto mask = std::make_shared<uikit::CAShapeLayer>();
        mask->path = graphics::UIBezierPath::roundedRect(bounds(), bounds().width() / 2);
        layer()->mask = mask;
    }
};

}  // namespace

void addRipple(const std::shared_ptr<uikit::UIView>& receiver, graphics::CGRect frame, graphics::UIColor color,
               graphics::CGFloat scale, double duration, double fadeDuration, std::function<void()> completion) {
    uikit::assertMainThread("addRipple");
    if (!receiver) return;
    auto ripple = std::make_shared<RippleView>(frame, color);
    receiver->addSubview(ripple);
    // A ripple without width cannot be measured against the receiver; it grows by the
    // factor alone rather than by an infinite scale.
    const graphics::CGFloat k =
        frame.width() > 0 ? receiver->frame().width() / frame.width() * scale : scale;
    uikit::UIView::animate(
        duration, [ripple, k] { ripple->setTransform(uikit::CGAffineTransform::makeScale(k, k)); },
        [ripple, fadeDuration, completion = std::move(completion)](bool) {
            uikit::UIView::animate(
                fadeDuration, [ripple] { ripple->setAlpha(0); },
                [ripple, completion](bool) {
                    ripple->removeFromSuperview();
                    if (completion) completion();
                });
        });
}

}  // namespace kavori
