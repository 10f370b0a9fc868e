#pragma once

#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

namespace graphics {

// Internal to Canvas: an opaque image shifted by a fraction of a pixel (and perhaps
// mirrored) over a whole canvas, resampled as cairo's bilinear filter does it. Every
// canvas pixel then has the same pair of weights, so the sampling is two
// constant-weight blends, done with pixman's own arithmetic (16.16 fixed-point
// positions, 7-bit weights, the sum truncated) in SSE2 or AVX2.
//
// It must match pixman bit for bit. Canvas takes this path instead of drawing through
// cairo (whose image sampling is pixman's) only because it is faster; which of the two
// drew a picture must never show, neither in the face crops that are encoded and sent
// to the service nor in a rendered screen. CanvasTest's fast-path tests compare both
// pixel for pixel over every weight step.
//
//   auto resampler = ShiftedResampler::plan({x0, y0, 1, 1}, bitmap.size(), pixels.size());
//   if (resampler) resampler->run(bitmap, pixels);   // every pixel of `pixels` written
class ShiftedResampler {
public:
    // Canvas pixel (x, y) takes the bitmap's sample at (originX + stepX * x,
    // originY + stepY * y), in bitmap pixels; each step is 1 or -1 (mirrored).
    struct Shift {
        double originX;
        double originY;
        int stepX;
        int stepY;
    };

    // Nothing where cairo would not sample this way: a shift within 1/512 of whole
    // pixels both ways (cairo's 24.8 fixed point takes it as exact and copies nearest
    // pixels), an origin too far for pixman's 16.16 fixed point, or samples that leave
    // the bitmap.
    static std::optional<ShiftedResampler> plan(Shift shift, cv::Size bitmap, cv::Size canvas);

    // Writes every pixel of `canvas` (BGRA, the planned size) from `bitmap` (opaque BGRA,
    // the planned size).
    void run(const cv::Mat& bitmap, cv::Mat& canvas) const;

private:
    ShiftedResampler() = default;

    std::int64_t startX_ = 0, startY_ = 0;  // the first sample, 16.16 fixed point
    int stepX_ = 1, stepY_ = 1;
    std::uint16_t wx_ = 0, wy_ = 0, wx0_ = 0, wy0_ = 0;  // the 7-bit weights, each pair summing to 128
    int firstX_ = 0, lowX_ = 0, span_ = 0;             // the bitmap columns read
    int bitmapWidth_ = 0, bitmapHeight_ = 0, cols_ = 0, rows_ = 0;
};

}  // namespace graphics
