/*
 * Makes picture files for tests: real PNGs through OpenCV, and hand-built ones whose header can
 * claim any size. The hand-built kind is put together from chunks, each framed with a big-endian
 * length and a checksum, so a reader gets as far as the declared size without failing on the
 * framing.
 */
#include "support/ImageFiles.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace kavori::testing {

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG requires: 100000 is 0x000186A0 and goes out as 00 01 86 A0.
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
    // The length counts the data alone, while the checksum covers the four type letters and the
    // data; IEND thus has length 0 but still a checksum over its name.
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
    // The temporary stream closes at the end of this statement, so a reader opened after the call
    // does not meet buffered bytes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kavori::testing
