#pragma once

#include <memory>
#include <vector>

#include "foundation/RunLoop.h"
#include "uikit/UIView.h"

namespace graphics {
class UIImage;
}

namespace uikit {

enum class UIViewContentMode : std::int64_t { scaleToFill = 0, scaleAspectFit = 1, scaleAspectFill = 2, center = 4 };

// An image view: one image, or a sequence of images shown in turn over a duration
// (on the main run loop's clock) while animating. Storyboard keys: image (a name
// looked up in the storyboard's bundle), contentMode ("scaleToFill",
// "scaleAspectFit", "scaleAspectFill", "center"). Main thread only.
class UIImageView : public UIView {
public:
    // Image views let touches through to what lies behind, as on the platform.
    UIImageView() { setUserInteractionEnabled(false); }
    explicit UIImageView(graphics::CGRect frame) : UIView(frame) { setUserInteractionEnabled(false); }
    static std::shared_ptr<UIImageView> make(graphics::CGRect frame = {}) {
        return std::make_shared<UIImageView>(frame);
    }

    std::string className() const override { return "UIImageView"; }

    const std::shared_ptr<graphics::UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<graphics::UIImage> image);

    const std::vector<std::shared_ptr<graphics::UIImage>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<graphics::UIImage>> images);
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The platform's animated image: the frames shown in turn over duration seconds,
    // starting at once.
    void setAnimatedImage(std::vector<std::shared_ptr<graphics::UIImage>> images, double duration);

    // What is shown now: the animation's current frame while animating, else image().
    std::shared_ptr<graphics::UIImage> displayedImage() const;

    // Images in the template mode are drawn as their alpha filled with tintColor();
    // automatic images too when this is set (what a system button does to its image).
    void setDrawsAutomaticImagesAsTemplates(bool on) {
        automaticIsTemplate_ = on;
        setNeedsDisplay();
    }

    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) {
        contentMode_ = mode;
        setNeedsDisplay();
    }

    bool initWithCoder(const NSCoder& coder) override;
    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect rect) override;
    KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

private:
    std::shared_ptr<graphics::UIImage> image_;
    std::vector<std::shared_ptr<graphics::UIImage>> animationImages_;
    double animationDuration_ = 0;
    bool animating_ = false;
    foundation::Duration animationStart_{};
    UIViewContentMode contentMode_ = UIViewContentMode::scaleToFill;
    bool automaticIsTemplate_ = false;
};

}  // namespace uikit
