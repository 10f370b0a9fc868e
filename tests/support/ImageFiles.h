#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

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
// The whole file at `path`; empty when it cannot be read.
foundation::Bytes readFile(const std::filesystem::path& path);

// A file a host may name where the SDK reads an image (a face-match document, a selfie),
// as `make` writes it into a folder, and the pixel width the SDK reads it at: 0 for a path
// that cannot be read as an image file.
struct HostImageFile {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
    int width;

    friend void PrintTo(const HostImageFile& file, std::ostream* out) { *out << file.name; }
};
// A JPEG; PNGs in colour, with alpha and grey (under a .jpg name); then a folder, a PNG
// cut short and a text file under a .png name.
const std::vector<HostImageFile>& hostImageFiles();

}  // namespace kavori::testing
