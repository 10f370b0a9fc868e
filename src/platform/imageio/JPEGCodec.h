#pragma once

#include <optional>

#include "foundation/Value.h"
#include "graphics/UIImage.h"

namespace imageio {

// JPEG in and out on libjpeg-turbo (the TurboJPEG API), decoding straight into the
// B, G, R, A layout images keep. Any thread, concurrently: each thread keeps its own
// decoder and encoder, and the decode and encode buffers come from graphics::BufferPool.
//
//   graphics::UIImageRef frame = JPEGCodec::decode(bytes);   // EXIF orientation -> tag
//   foundation::Bytes jpeg = *JPEGCodec::encode(*crop, 0.9);  // tag -> EXIF orientation
//
// Input is untrusted: a truncated, corrupt or hostile file gives no image, never a
// crash, and nothing larger than kMaxPixelCount is decoded.
class JPEGCodec {
public:
    // Four times a 12 MP camera frame, and then some.
    static constexpr long long kMaxPixelCount = 64LL * 1024 * 1024;

    // The image at scale 1, tagged with the file's EXIF orientation (up without one).
    // Colour files become opaque BGRA, one-component files grey. Nothing when the bytes
    // are not a complete, valid JPEG within the pixel cap.
    static graphics::UIImageRef decode(const foundation::Bytes& data);
    static graphics::UIImageRef decode(const std::uint8_t* data, std::size_t size);

    // The pixel size from the header alone; nothing when there is no valid header.
    struct Header {
        int width;
        int height;
    };
    static std::optional<Header> readHeader(const std::uint8_t* data, std::size_t size);

    // The image's bitmap as stored (not turned by its tag), at quality 0...1 (clamped),
    // with 4:2:0 chroma for colour. The tag is recorded as the EXIF orientation. Alpha
    // is dropped. Nothing when the encoder fails.
    static std::optional<foundation::Bytes> encode(const graphics::UIImage& image, double quality);

    // The EXIF orientation (1...8) of a JPEG's first Exif segment, when it has one.
    static std::optional<int> readExifOrientation(const std::uint8_t* data, std::size_t size);
};

}  // namespace imageio
