/*
 * Cuts a rectangle out of a CIImage's pixel buffer and wraps it as a UIImage, after shrinking the
 * rectangle to the whole pixels it covers within the image.
 */
#include "avfoundation/CIContext.h"

#include <algorithm>
#include <cmath>

namespace avfoundation {

std::shared_ptr<CIContext> CIContext::make(const foundation::Dictionary&) { return std::make_shared<CIContext>(Token{}); }

graphics::UIImageRef CIContext::createCGImage(const CIImage& image, const graphics::CGRect& rect) const {
    const cv::Mat& pixels = image.pixelBuffer()->pixels();
    const graphics::CGRect r = rect.standardized();
    // NaN would pass through the clamp and has no defined conversion to int. An infinite rectangle
    // is refused here too, not cut down to the whole image.
    if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) || !std::isfinite(r.maxY())) {
        return nullptr;
    }
    // Clamped as doubles first: a huge rectangle must not overflow the conversion.
    const auto within = [](double v, int limit) { return static_cast<int>(std::clamp(v, 0.0, double(limit))); };
    // Edges round inwards: x from 0.4 to 3.7 gives left 1 and right 3, so columns 1 and 2.
    const int left = within(std::ceil(r.minX()), pixels.cols);
    const int top = within(std::ceil(r.minY()), pixels.rows);
    const int right = within(std::floor(r.maxX()), pixels.cols);
    const int bottom = within(std::floor(r.maxY()), pixels.rows);
    if (right <= left || bottom <= top) return nullptr;
    return graphics::UIImage::make(pixels(cv::Rect(left, top, right - left, bottom - top)), 1,
                                   graphics::UIImageOrientation::up);
}

}  // namespace avfoundation
