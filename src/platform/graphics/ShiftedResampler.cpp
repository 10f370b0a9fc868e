#include "graphics/ShiftedResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace graphics {

namespace {

constexpr std::int64_t kOne = 65536, kHalf = 32768;

int floorPixel(std::int64_t v) { return static_cast<int>(v >> 16); }  // arithmetic shift: floor

// The two constant-weight blends of a shifted resample. With 7-bit weights that sum to
// 128, c = a * w0 + b * w1 is at most 255 * 128, and the horizontal blend
// (c * w0 + c' * w1) >> 14, with c = 128 q + r, equals
// ((q w0 + q' w1) + ((r w0 + r' w1) >> 7)) >> 7: every step fits 16-bit lanes.
// Both have a plain loop for the tail, an SSE2 body (every x86-64), and an AVX2 body
// chosen at run time where the processor has it.
void blendRowsTail(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* c, int from, int n, std::uint16_t w0,
                   std::uint16_t w1) {
    for (int i = from; i < n; ++i) c[i] = static_cast<std::uint16_t>(a[i] * w0 + b[i] * w1);
}

void blendColumnsTail(const std::uint16_t* c, std::uint8_t* out, int from, int n, std::uint16_t w0, std::uint16_t w1) {
    for (int i = from; i < n; ++i)
        out[i] = static_cast<std::uint8_t>((std::uint32_t{c[i]} * w0 + std::uint32_t{c[i + 4]} * w1) >> 14);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void blendRowsAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* c,
                                                     int n, std::uint16_t w0, std::uint16_t w1) {
    const __m256i v0 = _mm256_set1_epi16(static_cast<short>(w0)), v1 = _mm256_set1_epi16(static_cast<short>(w1));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
        const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i),
                            _mm256_add_epi16(_mm256_mullo_epi16(x, v0), _mm256_mullo_epi16(y, v1)));
    }
    blendRowsTail(a, b, c, i, n, w0, w1);
}

__attribute__((target("avx2"))) void blendColumnsAvx2(const std::uint16_t* c, std::uint8_t* out, int n,
                                                        std::uint16_t w0, std::uint16_t w1) {
    const __m256i v0 = _mm256_set1_epi16(static_cast<short>(w0)), v1 = _mm256_set1_epi16(static_cast<short>(w1)),
                  low7 = _mm256_set1_epi16(127);
    const auto blend16 = [&](const std::uint16_t* p) __attribute__((target("avx2"))) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4));
        const __m256i q = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(x, 7), v0),
                                           _mm256_mullo_epi16(_mm256_srli_epi16(y, 7), v1));
        const __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(x, low7), v0),
                                           _mm256_mullo_epi16(_mm256_and_si256(y, low7), v1));
        return _mm256_srli_epi16(_mm256_add_epi16(q, _mm256_srli_epi16(r, 7)), 7);
    };
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        // packus works within 128-bit halves: put the quarters back in order.
        const __m256i packed = _mm256_packus_epi16(blend16(c + i), blend16(c + i + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    blendColumnsTail(c, out, i, n, w0, w1);
}

bool hasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* c, int n, std::uint16_t w0,
               std::uint16_t w1) {
#if defined(__x86_64__)
    if (hasAvx2()) return blendRowsAvx2(a, b, c, n, w0, w1);
#endif
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), v0 = _mm_set1_epi16(static_cast<short>(w0)),
                  v1 = _mm_set1_epi16(static_cast<short>(w1));
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), v0),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), v1));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), v0),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), v1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i + 8), hi);
    }
#endif
    blendRowsTail(a, b, c, i, n, w0, w1);
}

void blendColumns(const std::uint16_t* c, std::uint8_t* out, int n, std::uint16_t w0, std::uint16_t w1) {
#if defined(__x86_64__)
    if (hasAvx2()) return blendColumnsAvx2(c, out, n, w0, w1);
#endif
    int i = 0;
#if defined(__SSE2__)
    const __m128i v0 = _mm_set1_epi16(static_cast<short>(w0)), v1 = _mm_set1_epi16(static_cast<short>(w1)),
                  low7 = _mm_set1_epi16(127);
    const auto blend8 = [&](const std::uint16_t* p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const __m128i q = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(x, 7), v0),
                                        _mm_mullo_epi16(_mm_srli_epi16(y, 7), v1));
        const __m128i r = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, low7), v0),
                                        _mm_mullo_epi16(_mm_and_si128(y, low7), v1));
        return _mm_srli_epi16(_mm_add_epi16(q, _mm_srli_epi16(r, 7)), 7);
    };
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(blend8(c + i), blend8(c + i + 8)));
#endif
    blendColumnsTail(c, out, i, n, w0, w1);
}

}  // namespace

std::optional<ShiftedResampler> ShiftedResampler::plan(Shift shift, cv::Size bitmap, cv::Size canvas) {
    // As pixman sees it: the sample for canvas pixel d sits at start + step * d, in 16.16
    // fixed point, the translation rounded to nearest.
    const auto fixed = [](double v) { return static_cast<std::int64_t>(std::nearbyint(v * 65536.0)); };
    if (!(std::abs(shift.originX) < 32767 && std::abs(shift.originY) < 32767)) return std::nullopt;
    const auto nearWhole = [](double v) { return static_cast<std::int64_t>(std::nearbyint(v * 256.0)) % 256 == 0; };
    if (nearWhole(shift.originX) && nearWhole(shift.originY)) return std::nullopt;
    ShiftedResampler r;
    r.stepX_ = shift.stepX > 0 ? 1 : -1;
    r.stepY_ = shift.stepY > 0 ? 1 : -1;
    r.startX_ = fixed(shift.originX) + r.stepX_ * kHalf - kHalf;
    r.startY_ = fixed(shift.originY) + r.stepY_ * kHalf - kHalf;
    // Every pixel's weights are the same: 7 bits below the start's whole pixels. pixman
    // doubles them to 8 bits and sums four products >> 16; with the factors of two taken
    // out, the same result is two blends of 7-bit weights and a shift by 14, in 16 bits.
    const auto weight = [](std::int64_t v) { return static_cast<std::uint16_t>((v >> 9) & 0x7F); };
    r.wx_ = weight(r.startX_);
    r.wy_ = weight(r.startY_);
    r.wx0_ = static_cast<std::uint16_t>(128 - r.wx_);
    r.wy0_ = static_cast<std::uint16_t>(128 - r.wy_);
    r.cols_ = canvas.width;
    r.rows_ = canvas.height;
    r.bitmapWidth_ = bitmap.width;
    r.bitmapHeight_ = bitmap.height;
    // The bitmap columns read: left neighbours x0...x1, each with its right neighbour.
    r.firstX_ = floorPixel(r.startX_);
    const int lastX = floorPixel(r.startX_ + r.stepX_ * kOne * (r.cols_ - 1));
    r.lowX_ = std::min(r.firstX_, lastX);
    const int highX = std::max(r.firstX_, lastX);
    if (r.lowX_ < 0 || highX >= bitmap.width) return std::nullopt;
    const int firstY = floorPixel(r.startY_), lastY = floorPixel(r.startY_ + r.stepY_ * kOne * (r.rows_ - 1));
    if (std::min(firstY, lastY) < 0 || std::max(firstY, lastY) >= bitmap.height) return std::nullopt;
    r.span_ = highX - r.lowX_ + 2;  // the last right neighbour is padded from the edge
    return r;
}

void ShiftedResampler::run(const cv::Mat& bitmap, cv::Mat& canvas) const {
    std::vector<std::uint16_t> column(static_cast<std::size_t>(span_) * 4);
    std::vector<std::uint32_t> blended(static_cast<std::size_t>(span_ - 1));  // one row, in cache
    for (int y = 0; y < rows_; ++y) {
        const int top = floorPixel(startY_ + stepY_ * kOne * y);
        const int bottom = std::min(top + 1, bitmapHeight_ - 1);
        const int inside = std::min(span_, bitmapWidth_ - lowX_) * 4;
        blendRows(bitmap.ptr<std::uint8_t>(top) + 4 * lowX_, bitmap.ptr<std::uint8_t>(bottom) + 4 * lowX_,
                  column.data(), inside, wy0_, wy_);
        for (int i = inside; i < span_ * 4; ++i) column[i] = column[i - 4];  // padded past the right edge
        auto* target = canvas.ptr<std::uint32_t>(y);
        // Opaque pixels blend to alpha 255 by themselves.
        blendColumns(column.data(), reinterpret_cast<std::uint8_t*>(blended.data()), (span_ - 1) * 4, wx0_, wx_);
        const std::uint32_t* from = blended.data() + (firstX_ - lowX_);
        if (stepX_ > 0) std::memcpy(target, from, static_cast<std::size_t>(cols_) * 4);
        else for (int x = 0; x < cols_; ++x) target[x] = *(from - x);
    }
}

}  // namespace graphics
