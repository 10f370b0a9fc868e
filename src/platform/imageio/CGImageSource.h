#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "graphics/UIImage.h"

namespace imageio {

// Reads an image and its properties from bytes or a file, as the platform's image source
// does. JPEG and PNG are the types this stand-in knows; other bytes make a source with no
// type and no images. Immutable after creation: any thread.
//
//   auto source = CGImageSource::createWithURL(path);       // any path a host passes
//   auto image = source ? source->createImageAtIndex(0) : nullptr;
//   if (source && source->type()) { auto props = source->copyPropertiesAtIndex(0); ... }
class CGImageSource : public std::enable_shared_from_this<CGImageSource> {
    struct Token {};

public:
    // Nothing only for empty data.
    static std::shared_ptr<CGImageSource> createWithData(foundation::Bytes data);
    // The file's bytes as a source. Nothing when the path cannot be read as a file: it is
    // missing, a folder, a pipe or device, unreadable, empty or larger than kMaxFileBytes.
    static std::shared_ptr<CGImageSource> createWithURL(const std::filesystem::path& path);
    // Larger files are not read at all: no image the SDK decodes comes near it.
    static constexpr std::uintmax_t kMaxFileBytes = 64u * 1024 * 1024;

    CGImageSource(Token, foundation::Bytes data);

    // kUTTypeJPEG or kUTTypePNG for bytes with a valid header of that type, else nothing.
    const std::optional<std::string>& type() const { return type_; }
    // 1 for a JPEG or a PNG, else 0.
    std::size_t count() const { return type_ ? 1 : 0; }
    const foundation::Bytes& data() const { return data_; }

    // "PixelWidth", "PixelHeight" and, from the file's EXIF, "Orientation", "{TIFF}",
    // "{Exif}" and "{GPS}". Nothing for an index out of range or metadata that cannot be
    // read; a damaged EXIF block gives no metadata, never a crash.
    std::optional<foundation::Dictionary> copyPropertiesAtIndex(std::size_t index) const;
    // The decoded image at scale 1 (a JPEG tagged with its EXIF orientation, a PNG up);
    // nothing for a bad index or a file that does not decode.
    graphics::UIImageRef createImageAtIndex(std::size_t index) const;

private:
    foundation::Bytes data_;
    std::optional<std::string> type_;
    int width_ = 0, height_ = 0;
};

}  // namespace imageio
