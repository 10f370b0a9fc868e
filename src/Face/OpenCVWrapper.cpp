/*
 * Resizes a bitmap to an exact pixel size with OpenCV and wraps the result as an opaque image. An
 * unusable size or an OpenCV exception gives null.
 */
#include "Face/OpenCVWrapper.h"

#include <opencv2/imgproc.hpp>

#include "graphics/Canvas.h"

namespace kavori {

graphics::UIImageRef OpenCVWrapper::processImageWithOpenCV(const graphics::UIImage& image, std::int32_t width,
                                                           std::int32_t height) const {
    // The product is taken in 64 bits, as two 32-bit sides can overflow an int before the limit is
    // compared.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > graphics::Canvas::kMaxPixelCount)
        return nullptr;
    cv::Mat resized;
    try {
        cv::resize(image.bitmap(), resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    } catch (const cv::Exception&) {
        return nullptr;
    }
    // The bitmap is read as colour without alpha: whatever alpha it had, the result is opaque.
    if (resized.channels() == 4 && !image.isOpaque())
        cv::insertChannel(cv::Mat(resized.size(), CV_8UC1, cv::Scalar(255)), resized, 3);
    graphics::UIImageRef result = graphics::UIImage::make(std::move(resized));
    if (result) result->markOpaque(true);
    return result;
}

}  // namespace kavori
