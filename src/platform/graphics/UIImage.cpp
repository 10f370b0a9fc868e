/*
 * Makes image objects that share one pixel buffer and differ in scale, orientation tag or
 * rendering mode, and converts orientation tags to and from EXIF numbers. Variants go through
 * make(), so the same checks apply to them as to new images. Whether the pixels are opaque is
 * settled once per object behind a once flag, by a scan, by a producer's word or by copying the
 * answer from the image it was derived from.
 */
#include "graphics/UIImage.h"

#include <cmath>

namespace graphics {

// A table is needed because the two numberings differ: EXIF 6 is right, whose raw value is 3.
UIImageOrientation fromExifOrientation(int exif) {
    switch (exif) {
        case 2: return UIImageOrientation::upMirrored;
        case 3: return UIImageOrientation::down;
        case 4: return UIImageOrientation::downMirrored;
        case 5: return UIImageOrientation::leftMirrored;
        case 6: return UIImageOrientation::right;
        case 7: return UIImageOrientation::rightMirrored;
        case 8: return UIImageOrientation::left;
        default: return UIImageOrientation::up;
    }
}

int exifOrientation(UIImageOrientation orientation) {
    switch (orientation) {
        case UIImageOrientation::up: return 1;
        case UIImageOrientation::upMirrored: return 2;
        case UIImageOrientation::down: return 3;
        case UIImageOrientation::downMirrored: return 4;
        case UIImageOrientation::leftMirrored: return 5;
        case UIImageOrientation::right: return 6;
        case UIImageOrientation::rightMirrored: return 7;
        case UIImageOrientation::left: return 8;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it is
    // treated as up.
    return 1;
}

bool isQuarterTurned(UIImageOrientation o) {
    return o == UIImageOrientation::left || o == UIImageOrientation::right || o == UIImageOrientation::leftMirrored ||
           o == UIImageOrientation::rightMirrored;
}

std::shared_ptr<UIImage> UIImage::make(cv::Mat pixels, CGFloat scale, UIImageOrientation orientation) {
    if (pixels.empty() || (pixels.type() != CV_8UC4 && pixels.type() != CV_8UC1)) return nullptr;
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
    return std::make_shared<UIImage>(Token{}, std::move(pixels), scale, orientation);
}

UIImage::UIImage(Token, cv::Mat pixels, CGFloat scale, UIImageOrientation orientation)
    : pixels_(std::move(pixels)), scale_(scale), orientation_(orientation) {}

std::shared_ptr<UIImage> UIImage::withOrientation(UIImageOrientation orientation) const {
    return withScaleAndOrientation(scale_, orientation);
}

std::shared_ptr<UIImage> UIImage::withScaleAndOrientation(CGFloat scale, UIImageOrientation orientation) const {
    // Copying a cv::Mat copies its header and shares the buffer, so this costs no pixel copy.
    auto image = make(pixels_, scale, orientation);
    if (image) {
        image->renderingMode_ = renderingMode_;
        // The bitmap is the same, so its opacity is too; saves a second scan.
        std::call_once(opaqueOnce_, [this] { computeOpaque(); });
        // Going through the new image's own flag marks its answer as known, so a later isOpaque()
        // does not scan and a later markOpaque() changes nothing.
        std::call_once(image->opaqueOnce_, [&] { image->opaque_ = opaque_; });
    }
    return image;
}

std::shared_ptr<UIImage> UIImage::withRenderingMode(UIImageRenderingMode mode) const {
    auto image = withScaleAndOrientation(scale_, orientation_);
    // Replaces the mode just inherited from this image, before the new object is handed to anyone.
    if (image) image->renderingMode_ = mode;
    return image;
}

CGSize UIImage::size() const {
    const CGFloat w = pixels_.cols / scale_, h = pixels_.rows / scale_;
    // A 4000 by 3000 bitmap at scale 2 tagged right is 1500 by 2000 points.
    return isQuarterTurned(orientation_) ? CGSize{h, w} : CGSize{w, h};
}

// Must run inside opaqueOnce_, which is what lets a const method write opaque_ while other threads
// ask. One translucent pixel settles the answer and ends both loops.
void UIImage::computeOpaque() const {
    opaque_ = true;
    if (pixels_.channels() != 4) return;
    for (int y = 0; y < pixels_.rows && opaque_; ++y) {
        // Fetches each row's address separately, since a matrix's rows need not be contiguous in
        // memory.
        const std::uint8_t* row = pixels_.ptr<std::uint8_t>(y);
        for (int x = 0; x < pixels_.cols; ++x) {
            if (row[4 * x + 3] != 255) {
                opaque_ = false;
                break;
            }
        }
    }
}

bool UIImage::isOpaque() const {
    std::call_once(opaqueOnce_, [this] { computeOpaque(); });
    return opaque_;
}

void UIImage::markOpaque(bool opaque) const {
    std::call_once(opaqueOnce_, [&] { opaque_ = opaque; });
}

}  // namespace graphics
