/*
 * Keeps the layer tree consistent: a parent owns its sublayers strongly, each child points back
 * weakly, and insertion and removal update both sides.
 */
#include "uikit/CALayer.h"

#include <algorithm>

#include "uikit/UIView.h"

namespace uikit {

CALayer::~CALayer() = default;

void CALayer::setFrame(graphics::CGRect frame) { frame_ = frame; }

void CALayer::addSublayer(std::shared_ptr<CALayer> layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void CALayer::insertSublayer(std::shared_ptr<CALayer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    auto keep = layer;
    layer->removeFromSuperlayer();
    // Clamped after the removal, which may have shortened this same list: moving one of three
    // sublayers to index 3 puts it at 2.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = weak_from_this();
}

void CALayer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    superlayer_.reset();
    if (!parent) return;
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
}

void CALayer::drawInContext(graphics::Canvas&) const {}

}  // namespace uikit
