#pragma once

#include <memory>
#include <string>

#include "graphics/UIColor.h"
#include "uikit/UIView.h"

namespace kavori {

// The framing overlay of both capture screens: everything outside a hole inset from
// the edges is dimmed with fillColor, and the hole (rounded, or with fully rounded
// ends in circle mode) is outlined by a rim of strokeColor, centred on its edge.
// Screens read `inset` to derive their capture area and recolour `strokeColor` as
// feedback. Setting a property does not redraw: whoever changes one calls
// setNeedsDisplay() when the change should show. The storyboard sets the six
// properties by name as runtime attributes (after the defaults below). The view's
// background must stay clear for the hole to show what is behind. Main thread only.
//
//   auto porthole = kavori::PortholeView::make({0, 0, 300, 400});
//   porthole->strokeColor = graphics::UIColor::rgb255(39, 174, 96);
//   porthole->setNeedsDisplay();
class PortholeView : public uikit::UIView {
public:
    explicit PortholeView(graphics::CGRect frame);
    static std::shared_ptr<PortholeView> make(graphics::CGRect frame) {
        return std::make_shared<PortholeView>(frame);
    }

    std::string className() const override { return "PortholeView"; }

    graphics::CGFloat innerCornerRadius = 10;
    graphics::CGFloat inset = 20;
    graphics::UIColor fillColor = graphics::UIColor::black().withAlphaComponent(0.7);
    graphics::CGFloat strokeWidth = 5;
    graphics::UIColor strokeColor = graphics::UIColor::yellow();
    // The hole's corner radius becomes half the hole's width at each drawing.
    bool isCircle = false;

    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect rect) override;
    uikit::KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

private:
    friend class uikit::UIView;
    PortholeView();
};

}  // namespace kavori
