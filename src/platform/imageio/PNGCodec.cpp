#include "imageio/PNGCodec.h"

#include <cstring>
#include <exception>
#include <limits>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace imageio {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature, then the IHDR chunk's length (13) and type, then width and height.
constexpr std::size_t kHeaderBytes = 8 + 8 + 8;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The decoded matrix as a UIImage's pixels: 8-bit, one grey or four BGRA channels.
cv::Mat asImagePixels(cv::Mat decoded) {
    if (decoded.depth() == CV_16U) {
        cv::Mat eight;
        decoded.convertTo(eight, CV_8U, 1.0 / 257);
        decoded = eight;
    }
    if (decoded.depth() != CV_8U) return {};
    cv::Mat bgra;
    switch (decoded.channels()) {
    case 1: return decoded;
    case 3: cv::cvtColor(decoded, bgra, cv::COLOR_BGR2BGRA); return bgra;
    case 4: return decoded;
    default: return {};
    }
}

}  // namespace

std::optional<PNGCodec::Header> PNGCodec::readHeader(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kHeaderBytes || std::memcmp(data, kSignature, sizeof kSignature) != 0) return std::nullopt;
    if (bigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    const std::uint32_t width = bigEndian32(data + 16), height = bigEndian32(data + 20);
    constexpr auto kLargest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > kLargest || height > kLargest) return std::nullopt;
    return Header{static_cast<int>(width), static_cast<int>(height)};
}

graphics::UIImageRef PNGCodec::decode(const foundation::Bytes& data) {
    const auto header = readHeader(data.data(), data.size());
    if (!header || static_cast<long long>(header->width) * header->height > kMaxPixelCount) return nullptr;
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    cv::Mat decoded;
    try {
        // OpenCV reads from the buffer in place; the matrix header does not own the bytes.
        const cv::Mat encoded(1, static_cast<int>(data.size()), CV_8UC1, const_cast<std::uint8_t*>(data.data()));
        decoded = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
    } catch (const std::exception&) {
        // OpenCV reports some malformed files by throwing; they are simply not images.
        return nullptr;
    }
    if (decoded.empty() || decoded.cols != header->width || decoded.rows != header->height) return nullptr;
    cv::Mat pixels = asImagePixels(std::move(decoded));
    return pixels.empty() ? nullptr : graphics::UIImage::make(std::move(pixels));
}

}  // namespace imageio
