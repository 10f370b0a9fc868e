/*
 * Holds an image's bytes and works out once, on construction, whether they carry a valid JPEG or
 * PNG header. Both creators lead to the same constructor, and the type found there steers the
 * rest: without one count() is 0, so the two methods that take an index return before touching the
 * bytes. Metadata is parsed and pixels are decoded anew on each call.
 */
#include "imageio/CGImageSource.h"

#include <exiv2/exiv2.hpp>

#include "foundation/FileManager.h"
#include "imageio/CGImageProperties.h"
#include "imageio/ExifProperties.h"
#include "imageio/JPEGCodec.h"
#include "imageio/PNGCodec.h"

namespace imageio {

std::shared_ptr<CGImageSource> CGImageSource::createWithData(foundation::Bytes data) {
    if (data.empty()) return nullptr;
    return std::make_shared<CGImageSource>(Token{}, std::move(data));
}

std::shared_ptr<CGImageSource> CGImageSource::createWithURL(const std::filesystem::path& path) {
    auto bytes = foundation::FileManager::defaultManager().contentsAtPath(path, kMaxFileBytes);
    return bytes ? createWithData(std::move(*bytes)) : nullptr;
}

CGImageSource::CGImageSource(Token, foundation::Bytes data) : data_(std::move(data)) {
    if (auto header = JPEGCodec::readHeader(data_.data(), data_.size())) {
        type_ = kUTTypeJPEG;
        width_ = header->width;
        height_ = header->height;
    } else if (auto png = PNGCodec::readHeader(data_.data(), data_.size())) {
        type_ = kUTTypePNG;
        width_ = png->width;
        height_ = png->height;
    }
}

std::optional<foundation::Dictionary> CGImageSource::copyPropertiesAtIndex(std::size_t index) const {
    if (index >= count()) return std::nullopt;
    foundation::Dictionary properties{{kCGImagePropertyPixelWidth, foundation::Value(width_)},
                                      {kCGImagePropertyPixelHeight, foundation::Value(height_)}};
    ExifProperties::prepareLibrary();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data_.data(), static_cast<long>(data_.size()));
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        ExifProperties::read(image->exifData(), properties);
    } catch (const std::exception&) {
        // An exception from exiv2 also discards the pixel sizes put in above, so the caller gets
        // no partial dictionary.
        return std::nullopt;
    }
    return properties;
}

graphics::UIImageRef CGImageSource::createImageAtIndex(std::size_t index) const {
    if (index >= count()) return nullptr;
    // The index check also proves that type_ is set, since count() is 0 without it, so it can be
    // dereferenced here.
    return *type_ == kUTTypePNG ? PNGCodec::decode(data_) : JPEGCodec::decode(data_);
}

}  // namespace imageio
