#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "foundation/Object.h"

namespace avfoundation {

// A frame's pixels: 32-bit BGRA (kCVPixelFormatType_32BGRA), immutable once made, so it
// may be read from any thread. The platform's lock-the-base-address dance is not needed:
// pixels() is the readable matrix.
class CVPixelBuffer : public foundation::Object {
    struct Token {};

public:
    // Nothing unless pixels is a non-empty CV_8UC4 matrix. Shares its buffer: the caller
    // must not write to it afterwards.
    static std::shared_ptr<CVPixelBuffer> make(cv::Mat pixels);
    CVPixelBuffer(Token, cv::Mat pixels);

    int width() const { return pixels_.cols; }
    int height() const { return pixels_.rows; }
    std::uint32_t pixelFormatType() const;
    const cv::Mat& pixels() const { return pixels_; }

private:
    cv::Mat pixels_;
};

using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;


}  // namespace avfoundation
