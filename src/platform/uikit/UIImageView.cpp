/*
 * Shows a still image or a timed sequence, choosing the frame at drawing time from the main run
 * loop's clock. The setters store their value and request a redraw; draw() then asks
 * displayedImage() for the picture, tints it if it counts as a template, and places it by the
 * content mode. Loading from a storyboard resolves the image name in the coder's bundle.
 */
#include "uikit/UIImageView.h"

#include <cmath>
#include <map>

#include "uikit/ImageDrawing.h"
#include "uikit/NSCoder.h"
#include "uikit/TemplateImage.h"
#include "uikit/UIImageNamed.h"
#include "uikit/UIGraphics.h"

namespace uikit {

void UIImageView::setImage(std::shared_ptr<graphics::UIImage> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setAnimationImages(std::vector<std::shared_ptr<graphics::UIImage>> images) {
    animationImages_ = std::move(images);
    setNeedsDisplay();
}

void UIImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    // Calling this again while animating restarts the sequence from its first frame.
    animationStart_ = foundation::RunLoop::main().now();
    setNeedsDisplay();
}

void UIImageView::stopAnimating() {
    animating_ = false;
    setNeedsDisplay();
}

void UIImageView::setAnimatedImage(std::vector<std::shared_ptr<graphics::UIImage>> images, double duration) {
    // Taken before the vector is moved away below; this first frame is what shows once the
    // animation stops.
    image_ = images.empty() ? nullptr : images.front();
    setAnimationImages(std::move(images));
    setAnimationDuration(duration);
    startAnimating();
}

std::shared_ptr<graphics::UIImage> UIImageView::displayedImage() const {
    if (!animating_ || animationImages_.empty()) return image_;
    // Without a positive duration each frame lasts 1/30 second, so 15 images take half a second.
    const double period = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    const double elapsed = foundation::toSeconds(foundation::RunLoop::main().now() - animationStart_);
    // The remainder makes the sequence loop: with 4 images over 2 s, 2.6 s elapsed leaves 0.6, a
    // phase of 0.3 and index 1. The max() keeps a negative elapsed time from giving a negative
    // index.
    const double phase = std::fmod(std::max(0.0, elapsed), period) / period;
    auto index = static_cast<std::size_t>(phase * static_cast<double>(animationImages_.size()));
    // The clamp keeps the index in range should rounding bring it up to the image count.
    return animationImages_[std::min(index, animationImages_.size() - 1)];
}

void UIImageView::draw(graphics::CGRect) {
    auto* context = UIGraphicsGetCurrentContext();
    auto image = displayedImage();
    if (!context || !image) return;
    if (drawsAsTemplate(*image, automaticIsTemplate_)) image = tintedTemplate(*image, tintColor());
    if (image) ImageDrawing::draw(*context, *image, bounds(), contentMode_);
}

bool UIImageView::initWithCoder(const NSCoder& coder) {
    if (!UIView::initWithCoder(coder)) return false;
    if (auto name = coder.decodeString("image")) {
        auto image = coder.bundle() ? UIImageNamed(*name, *coder.bundle()) : nullptr;
        // A missing image is reported to the coder but does not fail the load; the view is made
        // with no image.
        if (!image) coder.noteProblem("image", "an image in the bundle, not '" + *name + "'");
        setImage(image);
    }
    return true;
}

KeyValueResult UIImageView::setValueForKey(const std::string& key, const foundation::Value& value) {
    // Only the type is checked here and no image is set, because finding it needs the bundle that
    // the coder carries.
    if (key == "image") return value.string() ? KeyValueResult::set : KeyValueResult::wrongType;  // initWithCoder
    if (key == "contentMode") {
        static const std::map<std::string, UIViewContentMode> names = {
            {"scaleToFill", UIViewContentMode::scaleToFill},
            {"scaleAspectFit", UIViewContentMode::scaleAspectFit},
            {"scaleAspectFill", UIViewContentMode::scaleAspectFill},
            {"center", UIViewContentMode::center}};
        const std::string* s = value.string();
        if (!s || !names.count(*s)) return KeyValueResult::wrongType;
        setContentMode(names.at(*s));
        return KeyValueResult::set;
    }
    return UIView::setValueForKey(key, value);
}

}  // namespace uikit
