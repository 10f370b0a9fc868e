#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "graphics/UIImage.h"

namespace imageio {

// Reads an image and its properties from bytes, as the platform's image source does.
// JPEG is the one type this stand-in knows; other bytes make a source with no type and
// no images. Immutable after creation: any thread.
//
//   auto source = CGImageSource::createWithData(bytes);
//   if (source && source->type()) { auto props = source->copyPropertiesAtIndex(0); ... }
class CGImageSource : public std::enable_shared_from_this<CGImageSource> {
    struct Token {};

public:
    // Nothing only for empty data.
    static std::shared_ptr<CGImageSource> createWithData(foundation::Bytes data);

    CGImageSource(Token, foundation::Bytes data);

    // kUTTypeJPEG for bytes with a valid JPEG header, else nothing.
    const std::optional<std::string>& type() const { return type_; }
    // 1 for a JPEG, else 0.
    std::size_t count() const { return type_ ? 1 : 0; }
    const foundation::Bytes& data() const { return data_; }

    // "PixelWidth", "PixelHeight" and, from the file's EXIF, "Orientation", "{TIFF}",
    // "{Exif}" and "{GPS}". Nothing for an index out of range or metadata that cannot be
    // read; a damaged EXIF block gives no metadata, never a crash.
    std::optional<foundation::Dictionary> copyPropertiesAtIndex(std::size_t index) const;
    // The decoded image (tagged with its orientation); nothing for a bad index or a
    // file that does not decode.
    graphics::UIImageRef createImageAtIndex(std::size_t index) const;

private:
    foundation::Bytes data_;
    std::optional<std::string> type_;
    int width_ = 0, height_ = 0;
};

}  // namespace imageio
