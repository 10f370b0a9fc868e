#pragma once

#include <cstdint>
#include <optional>

#include "foundation/SharedBytes.h"
#include "graphics/UIImage.h"

namespace imageio {

// PNG in, on OpenCV's image codecs: the image at scale 1, tagged up, in the B, G, R, A
// layout images keep (straight alpha; grey files stay grey, 16-bit files become 8-bit).
// Any thread, concurrently.
//
//   graphics::UIImageRef picture = PNGCodec::decode(bytes);   // nothing for bad bytes
//
// Input is untrusted: a truncated, corrupt or hostile file gives no image, never a
// crash or an exception, and a file that declares more than kMaxPixelCount pixels is
// not decoded at all.
class PNGCodec {
public:
    // The same cap as for JPEG files.
    static constexpr long long kMaxPixelCount = 64LL * 1024 * 1024;

    // The pixel size from the signature and the IHDR chunk alone; nothing when the bytes
    // do not start as a PNG file does.
    struct Header {
        int width;
        int height;
    };
    static std::optional<Header> readHeader(const std::uint8_t* data, std::size_t size);

    static graphics::UIImageRef decode(const foundation::Bytes& data);
};

}  // namespace imageio
