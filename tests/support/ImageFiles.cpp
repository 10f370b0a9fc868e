#include "support/ImageFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "graphics/UIImage.h"
#include "imageio/JPEGCodec.h"

namespace kavori::testing {

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(foundation::Bytes& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

foundation::Bytes pngBytes(const cv::Mat& pixels) {
    std::vector<std::uint8_t> out;
    if (!cv::imencode(".png", pixels, out)) throw std::runtime_error("the test's pixels do not encode as PNG");
    return out;
}

foundation::Bytes pngDeclaringSize(std::uint32_t width, std::uint32_t height) {
    foundation::Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const foundation::Bytes& data) {
        put32(out, static_cast<std::uint32_t>(data.size()));
        foundation::Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        put32(out, crc32(typed.data(), typed.size()));
    };
    foundation::Bytes header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk("IEND", {});
    return out;
}

void writeFile(const std::filesystem::path& path, const foundation::Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

foundation::Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<HostImageFile>& hostImageFiles() {
    const auto write = [](const std::filesystem::path& path, const foundation::Bytes& bytes) {
        writeFile(path, bytes);
        return path;
    };
    const auto png = [write](const std::filesystem::path& path, const cv::Mat& pixels) {
        return write(path, pngBytes(pixels));
    };
    static const std::vector<HostImageFile> files{
        {"a JPEG",
         [write](const auto& folder) {
             const auto picture = graphics::UIImage::make(cv::Mat(64, 48, CV_8UC4, cv::Scalar(90, 140, 210, 255)));
             return write(folder / "picture.jpg", *imageio::JPEGCodec::encode(*picture, 0.9));
         },
         48},
        {"a PNG",
         [png](const auto& folder) { return png(folder / "picture.png", cv::Mat(200, 300, CV_8UC3, {40, 160, 90})); },
         300},
        {"a PNG with alpha",
         [png](const auto& folder) { return png(folder / "alpha.png", cv::Mat(80, 60, CV_8UC4, {90, 140, 210, 255})); },
         60},
        {"a grey PNG under a .jpg name",
         [png](const auto& folder) { return png(folder / "grey.jpg", cv::Mat(120, 190, CV_8UC1, cv::Scalar(128))); },
         190},
        {"a folder",
         [](const auto& folder) {
             std::filesystem::create_directory(folder / "pictures");
             return folder / "pictures";
         },
         0},
        {"a PNG cut short",
         [png](const auto& folder) {
             const auto path = png(folder / "cut.png", cv::Mat(200, 300, CV_8UC3, {40, 160, 90}));
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
             return path;
         },
         0},
        {"a text file under a .png name",
         [write](const auto& folder) { return write(folder / "notes.png", {'n', 'o'}); }, 0},
    };
    return files;
}

}  // namespace kavori::testing
