#pragma once

#include <cstdint>
#include <filesystem>

#include <opencv2/core.hpp>

#include "foundation/SharedBytes.h"

namespace kavori::testing {

// The pixels (8- or 16-bit; 1, 3 or 4 channels in OpenCV's B, G, R, A order) as a PNG file.
foundation::Bytes pngBytes(const cv::Mat& pixels);
// A well-formed PNG file that declares this pixel size, with one tiny image-data chunk
// that does not hold it: for readers that must refuse a size before decoding.
foundation::Bytes pngDeclaringSize(std::uint32_t width, std::uint32_t height);

// Writes the bytes as the whole file at `path`.
void writeFile(const std::filesystem::path& path, const foundation::Bytes& bytes);

}  // namespace kavori::testing
