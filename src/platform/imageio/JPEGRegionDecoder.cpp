#include "imageio/JPEGRegionDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <limits>
#include <vector>

#include <jpeglib.h>

#include "graphics/BufferPool.h"
#include "imageio/JPEGCodec.h"

namespace imageio {

namespace {

// libjpeg reports errors through a handler that must not return: it jumps back into
// the stage that called the library. Warnings (damaged data the library would decode
// around) fail as errors do, as they fail JPEGCodec::decode.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

void emitMessage(j_common_ptr info, int level) {
    if (level < 0) jumpOut(info);
}

void quiet(j_common_ptr) {}

// One decompression. Each stage below sets the jump point itself and holds only plain
// values, since the jump skips destructors.
struct Decompression {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    bool created = false;

    Decompression() {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jumpOut;
        error.manager.emit_message = emitMessage;
        error.manager.output_message = quiet;
    }
    ~Decompression() {
        if (created) jpeg_destroy_decompress(&info);
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;
};

// What the library tells of the picture before any pixel is decoded.
struct Picture {
    int width = 0;
    int height = 0;
    bool grey = false;
    bool progressive = false;
};

bool readPicture(Decompression& d, const std::uint8_t* data, std::size_t size, Picture& picture) {
    if (setjmp(d.error.jump)) return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
    picture.width = static_cast<int>(d.info.image_width);
    picture.height = static_cast<int>(d.info.image_height);
    picture.grey = d.info.jpeg_color_space == JCS_GRAYSCALE;
    picture.progressive = d.info.progressive_mode != 0;
    return true;
}

// Starts decompressing the columns [x, x + width) (widened to whole iMCUs by the
// library, which says where they start) and skips to row `top`.
bool startColumns(Decompression& d, bool grey, JDIMENSION& x, JDIMENSION& width, JDIMENSION top) {
    if (setjmp(d.error.jump)) return false;
    d.info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    if (!jpeg_start_decompress(&d.info)) return false;
    jpeg_crop_scanline(&d.info, &x, &width);
    return top == 0 || jpeg_skip_scanlines(&d.info, top) == top;
}

// Reads `count` rows into `rows`, then the rest of the stream to its end: every row's
// data is decoded (the rows below without their pixels), so damage anywhere fails.
bool readRows(Decompression& d, unsigned char** rows, JDIMENSION count, unsigned char* scratch) {
    if (setjmp(d.error.jump)) return false;
    for (JDIMENSION done = 0; done < count;) {
        const JDIMENSION read = jpeg_read_scanlines(&d.info, rows + done, count - done);
        if (read == 0) return false;
        done += read;
    }
    // Skipping to the very end would decode nothing more: skip to the last row, read it.
    const JDIMENSION left = d.info.output_height - d.info.output_scanline;
    if (left > 1 && jpeg_skip_scanlines(&d.info, left - 1) != left - 1) return false;
    if (left > 0 && jpeg_read_scanlines(&d.info, &scratch, 1) != 1) return false;
    return jpeg_finish_decompress(&d.info) != 0;
}

}  // namespace

cv::Rect JPEGRegionDecoder::storedRect(const cv::Rect& r, graphics::UIImageOrientation orientation, cv::Size stored) {
    using graphics::UIImageOrientation;
    const int x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    const int pw = stored.width, ph = stored.height;
    // Displayed corners back through the tag's turn and flip (the inverse of the
    // orientation matrix the canvas draws with).
    switch (orientation) {
        case UIImageOrientation::up: return {x0, y0, x1 - x0, y1 - y0};
        case UIImageOrientation::down: return {pw - x1, ph - y1, x1 - x0, y1 - y0};
        case UIImageOrientation::upMirrored: return {pw - x1, y0, x1 - x0, y1 - y0};
        case UIImageOrientation::downMirrored: return {x0, ph - y1, x1 - x0, y1 - y0};
        case UIImageOrientation::left: return {pw - y1, x0, y1 - y0, x1 - x0};
        case UIImageOrientation::right: return {y0, ph - x1, y1 - y0, x1 - x0};
        case UIImageOrientation::leftMirrored: return {y0, x0, y1 - y0, x1 - x0};
        case UIImageOrientation::rightMirrored: return {pw - y1, ph - x1, y1 - y0, x1 - x0};
    }
    return r;
}

std::optional<JPEGRegionDecoder::Header> JPEGRegionDecoder::readHeader(const std::uint8_t* data, std::size_t size) {
    const auto header = JPEGCodec::readHeader(data, size);
    if (!header) return std::nullopt;
    const auto orientation = graphics::fromExifOrientation(JPEGCodec::readExifOrientation(data, size).value_or(1));
    const bool turned = graphics::isQuarterTurned(orientation);
    return Header{turned ? cv::Size(header->height, header->width) : cv::Size(header->width, header->height),
                  orientation};
}

graphics::UIImageRef JPEGRegionDecoder::decode(const std::uint8_t* data, std::size_t size, const cv::Rect& displayed) {
    if (!data || size < 4 || size > static_cast<std::size_t>(std::numeric_limits<unsigned long>::max())) return nullptr;
    if (displayed.width <= 0 || displayed.height <= 0) return nullptr;
    // TurboJPEG's own header check first: a file it refuses (an unusual subsampling, say)
    // is refused here too.
    if (!JPEGCodec::readHeader(data, size)) return nullptr;
    Decompression d;
    Picture picture;
    if (!readPicture(d, data, size, picture) || picture.progressive) return nullptr;
    if (picture.width <= 0 || picture.height <= 0 ||
        static_cast<long long>(picture.width) * picture.height > JPEGCodec::kMaxPixelCount)
        return nullptr;

    const auto orientation = graphics::fromExifOrientation(JPEGCodec::readExifOrientation(data, size).value_or(1));
    const cv::Size stored(picture.width, picture.height);
    const cv::Rect want = storedRect(displayed, orientation, stored);
    if ((want & cv::Rect(0, 0, stored.width, stored.height)) != want) return nullptr;

    // One column more on each side, where the picture has one; and at least three, since
    // a cut two columns wide upsamples 4:2:0 chroma wrongly even in its first column.
    const int left = std::max(0, want.x - 1);
    const int right = std::min(stored.width, std::max(want.x + want.width + 1, left + 3));
    JDIMENSION x = static_cast<JDIMENSION>(left), width = static_cast<JDIMENSION>(right - left);
    if (!startColumns(d, picture.grey, x, width, static_cast<JDIMENSION>(want.y))) return nullptr;
    if (static_cast<int>(x) > want.x || static_cast<int>(x + width) < want.x + want.width) return nullptr;

    cv::Mat rows = graphics::BufferPool::shared().make(want.height, static_cast<int>(d.info.output_width),
                                                       picture.grey ? CV_8UC1 : CV_8UC4);
    std::vector<unsigned char*> pointers(static_cast<std::size_t>(want.height));
    for (int y = 0; y < want.height; ++y) pointers[static_cast<std::size_t>(y)] = rows.ptr(y);
    std::vector<unsigned char> scratch(static_cast<std::size_t>(d.info.output_width) *
                                       static_cast<std::size_t>(d.info.output_components));
    if (!readRows(d, pointers.data(), static_cast<JDIMENSION>(want.height), scratch.data())) return nullptr;

    cv::Mat kept = rows(cv::Rect(want.x - static_cast<int>(x), 0, want.width, want.height));
    graphics::UIImageRef image = graphics::UIImage::make(std::move(kept), 1, orientation);
    if (image) image->markOpaque(true);
    return image;
}

}  // namespace imageio
