/*
 * Accepts non-empty matrices of four 8-bit channels and reports them as 32-bit BGRA; the matrix
 * type does not tell channel order, so callers must supply BGRA.
 */
#include "avfoundation/CVPixelBuffer.h"

#include "avfoundation/AVCaptureTypes.h"

namespace avfoundation {

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::make(cv::Mat pixels) {
    if (pixels.empty() || pixels.type() != CV_8UC4) return nullptr;
    return std::make_shared<CVPixelBuffer>(Token{}, std::move(pixels));
}

CVPixelBuffer::CVPixelBuffer(Token, cv::Mat pixels) : pixels_(std::move(pixels)) {}

std::uint32_t CVPixelBuffer::pixelFormatType() const { return kCVPixelFormatType_32BGRA; }

}  // namespace avfoundation
