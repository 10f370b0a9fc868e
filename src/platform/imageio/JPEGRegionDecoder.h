#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

#include "graphics/UIImage.h"

namespace imageio {

// One rectangle of a JPEG's picture decoded without the rest, on libjpeg-turbo's
// libjpeg API: the rows above it are skipped (jpeg_skip_scanlines) and only the iMCU
// columns it touches are decompressed (jpeg_crop_scanline). A cut's outermost column
// is upsampled from its own chroma alone and differs from a full decode by a level or
// two, so one column more is decoded on each side and left out. The kept pixels equal
// JPEGCodec::decode's bit for bit, and the stream is still read to its end, so a file
// that decode refuses is refused here too. Any thread, concurrently; the buffers come
// from graphics::BufferPool.
//
//   auto header = JPEGRegionDecoder::readHeader(bytes.data(), bytes.size());
//   auto part = JPEGRegionDecoder::decode(bytes.data(), bytes.size(), {616, 632, 2800, 1760});
//   canvas->draw(*part, {616 - x, 632 - y});   // displays as that part of the picture
class JPEGRegionDecoder {
public:
    // The picture's size as displayed (its EXIF orientation applied) and that orientation.
    struct Header {
        cv::Size displayed;
        graphics::UIImageOrientation orientation;
    };
    // Nothing when there is no valid header.
    static std::optional<Header> readHeader(const std::uint8_t* data, std::size_t size);

    // The part of the displayed picture inside `displayed`, which must lie within it, as
    // an image tagged with the file's orientation (so it displays as that part), at scale 1.
    // Nothing for whatever JPEGCodec::decode refuses, for a rectangle outside the picture,
    // and for progressive files, whose every scan is needed for any row: decode those whole.
    static graphics::UIImageRef decode(const std::uint8_t* data, std::size_t size, const cv::Rect& displayed);

    // The rectangle of the stored bitmap that displays as `displayed` under `orientation`,
    // for a bitmap of `stored` size.
    static cv::Rect storedRect(const cv::Rect& displayed, graphics::UIImageOrientation orientation, cv::Size stored);
};

}  // namespace imageio
