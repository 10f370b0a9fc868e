#include "imageio/JPEGCodec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <memory>

#include <turbojpeg.h>

#include "graphics/BufferPool.h"

namespace imageio {

namespace {

struct TjHandle {
    tjhandle handle;
    explicit TjHandle(tjhandle h) : handle(h) {}
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

// One decoder and one encoder per thread, kept: setting one up costs more than a small
// image's encode. A handle that failed is replaced, since a damaged file can leave it in a
// state that fails the next good one.
TjHandle& threadDecoder() {
    thread_local TjHandle decoder(tjInitDecompress());
    return decoder;
}

TjHandle& threadEncoder() {
    thread_local TjHandle encoder(tjInitCompress());
    return encoder;
}

void renew(TjHandle& coder, tjhandle (*make)()) {
    if (coder.handle) tjDestroy(coder.handle);
    coder.handle = make();
}

// Runs a call on the thread's coder and gives its result; a failed call renews the coder.
template <typename Call>
int withCoder(TjHandle& coder, tjhandle (*make)(), Call&& call) {
    if (!coder.handle) coder.handle = make();
    if (!coder.handle) return -1;
    const int rc = call(coder.handle);
    if (rc != 0) renew(coder, make);
    return rc;
}

std::uint16_t read16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t read32(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

// Orientation (tag 0x0112) from IFD0 of a TIFF block; every offset is checked against the block.
std::optional<int> orientationFromTiff(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8) return std::nullopt;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I') bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M') bigEndian = true;
    else return std::nullopt;
    if (read16(tiff + 2, bigEndian) != 42) return std::nullopt;
    const std::uint32_t ifd = read32(tiff + 4, bigEndian);
    if (ifd > size - 2) return std::nullopt;
    const std::uint16_t count = read16(tiff + ifd, bigEndian);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{12} * i;
        if (entry + 12 > size) return std::nullopt;
        if (read16(tiff + entry, bigEndian) != 0x0112) continue;
        const std::uint16_t type = read16(tiff + entry + 2, bigEndian);
        if (type != 3 || read32(tiff + entry + 4, bigEndian) < 1) return std::nullopt;  // SHORT
        const int value = read16(tiff + entry + 8, bigEndian);
        if (value < 1 || value > 8) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// An APP1 "Exif" segment with the one IFD0 entry that records the orientation.
constexpr std::uint8_t kExifOrientationSegment[] = {
    0xFF, 0xE1, 0x00, 0x22,                          // APP1, length 34
    'E',  'x',  'i',  'f',  0x00, 0x00,              // Exif header
    'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,  // little-endian TIFF, IFD0 at 8
    0x01, 0x00,                                      // one entry
    0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,  // Orientation, SHORT, count 1
    0x01, 0x00, 0x00, 0x00,                          // value (patched), padding
    0x00, 0x00, 0x00, 0x00,                          // no next IFD
};
constexpr std::size_t kOrientationValueOffset = 28;

}  // namespace

std::optional<int> JPEGCodec::readExifOrientation(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return std::nullopt;
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // image data: no more metadata
        const std::size_t length = read16(data + pos + 2, true);
        if (length < 2 || pos + 2 + length > size) return std::nullopt;
        const std::uint8_t* segment = data + pos + 4;
        const std::size_t segmentSize = length - 2;
        if (marker == 0xE1 && segmentSize >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return orientationFromTiff(segment + 6, segmentSize - 6);
        pos += 2 + length;
    }
    return std::nullopt;
}

std::optional<JPEGCodec::Header> JPEGCodec::readHeader(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4 || size > static_cast<std::size_t>(std::numeric_limits<unsigned long>::max()))
        return std::nullopt;
    TjHandle tj(tjInitDecompress());
    if (!tj.handle) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                            &colorspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    return Header{width, height};
}

graphics::UIImageRef JPEGCodec::decode(const foundation::Bytes& data) { return decode(data.data(), data.size()); }

graphics::UIImageRef JPEGCodec::decode(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4 || size > static_cast<std::size_t>(std::numeric_limits<unsigned long>::max()))
        return nullptr;
    TjHandle& decoder = threadDecoder();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (withCoder(decoder, tjInitDecompress, [&](tjhandle tj) {
            return tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                                       &colorspace);
        }) != 0)
        return nullptr;
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixelCount) return nullptr;
    const bool grey = colorspace == TJCS_GRAY;
    // Frames come one after another: their buffers are kept for the next one.
    cv::Mat pixels = graphics::BufferPool::shared().make(height, width, grey ? CV_8UC1 : CV_8UC4);
    // A warning (a truncated or damaged stream) is a failure: half a face is no face.
    const int rc = withCoder(decoder, tjInitDecompress, [&](tjhandle tj) {
        return tjDecompress2(tj, data, static_cast<unsigned long>(size), pixels.data, width,
                             static_cast<int>(pixels.step[0]), height, grey ? TJPF_GRAY : TJPF_BGRA,
                             TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
    });
    if (rc != 0) return nullptr;
    const int exif = readExifOrientation(data, size).value_or(1);
    graphics::UIImageRef image = graphics::UIImage::make(std::move(pixels), 1, graphics::fromExifOrientation(exif));
    if (image) image->markOpaque(true);
    return image;
}

std::optional<foundation::Bytes> JPEGCodec::encode(const graphics::UIImage& image, double quality) {
    const cv::Mat& bitmap = image.bitmap();
    if (bitmap.empty()) return std::nullopt;
    if (!std::isfinite(quality)) quality = 1;
    // Clamped before scaling, so that no quality overflows the conversion to an integer.
    const int q = std::clamp(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1, 100);
    const bool grey = image.isGrey();
    const int subsampling = grey ? TJSAMP_GRAY : TJSAMP_420;
    // Into a kept buffer of the largest size the image can compress to, so the encoder
    // never grows its output; the result is copied out once. Beyond what the pool keeps,
    // the encoder grows its own buffer.
    const unsigned long capacity = tjBufSize(bitmap.cols, bitmap.rows, subsampling);
    const bool scratchFits = capacity != static_cast<unsigned long>(-1) && capacity <= graphics::BufferPool::kMaxKeptBytes;
    cv::Mat scratch;
    if (scratchFits) scratch = graphics::BufferPool::shared().make(1, static_cast<int>(capacity), CV_8UC1);
    unsigned char* jpeg = scratchFits ? scratch.data : nullptr;
    unsigned long jpegSize = scratchFits ? capacity : 0;
    const int rc = withCoder(threadEncoder(), tjInitCompress, [&](tjhandle tj) {
        return tjCompress2(tj, bitmap.data, bitmap.cols, static_cast<int>(bitmap.step[0]), bitmap.rows,
                           grey ? TJPF_GRAY : TJPF_BGRA, &jpeg, &jpegSize, subsampling, q,
                           scratchFits ? TJFLAG_NOREALLOC : 0);
    });
    std::unique_ptr<unsigned char, decltype(&tjFree)> grown(scratchFits ? nullptr : jpeg, &tjFree);
    if (rc != 0 || !jpeg || (scratchFits && jpeg != scratch.data) || jpegSize < 2) return std::nullopt;

    foundation::Bytes out;
    out.reserve(jpegSize + sizeof kExifOrientationSegment);
    out.insert(out.end(), jpeg, jpeg + 2);  // SOI
    out.insert(out.end(), std::begin(kExifOrientationSegment), std::end(kExifOrientationSegment));
    out[2 + kOrientationValueOffset] = static_cast<std::uint8_t>(graphics::exifOrientation(image.imageOrientation()));
    out.insert(out.end(), jpeg + 2, jpeg + jpegSize);
    return out;
}

}  // namespace imageio
