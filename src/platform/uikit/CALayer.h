#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "foundation/Object.h"
#include "graphics/Canvas.h"
#include "graphics/Geometry.h"
#include "graphics/UIColor.h"

namespace uikit {

class UIView;

// A layer: the border, corner, shadow and mask of a view, and the home of content
// that is not a view (the camera's preview layer is a sublayer). Every view has one
// (its frame is the view's bounds); sublayers are held strongly by their superlayer
// and have frames in its coordinates. Colours are the platform's CGColor, here the
// same UIColor value; an empty colour draws nothing. Main thread only.
class CALayer : public foundation::Object, public std::enable_shared_from_this<CALayer> {
public:
    CALayer() = default;
    ~CALayer() override;

    graphics::CGRect frame() const { return frame_; }
    void setFrame(graphics::CGRect frame);
    graphics::CGRect bounds() const { return {0, 0, frame_.size.width, frame_.size.height}; }

    std::optional<graphics::UIColor> backgroundColor;
    std::optional<graphics::UIColor> borderColor = graphics::UIColor::black();
    graphics::CGFloat borderWidth = 0;
    graphics::CGFloat cornerRadius = 0;
    bool masksToBounds = false;
    bool hidden = false;
    float opacity = 1;

    std::optional<graphics::UIColor> shadowColor = graphics::UIColor::black();
    graphics::CGFloat shadowRadius = 3;
    float shadowOpacity = 0;
    graphics::CGSize shadowOffset{0, -3};

    // Only the mask's coverage (its alpha) counts; drawn in this layer's coordinates.
    std::shared_ptr<CALayer> mask;

    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<CALayer> layer);
    void insertSublayer(std::shared_ptr<CALayer> layer, std::size_t index);
    void removeFromSuperlayer();

    // Draws the layer's own content (not its background, border or sublayers), in the
    // layer's coordinates. Subclasses (shape, preview) override it.
    virtual void drawInContext(graphics::Canvas& canvas) const;


private:
    friend class UIView;
    graphics::CGRect frame_;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayer> superlayer_;
};

}  // namespace uikit
