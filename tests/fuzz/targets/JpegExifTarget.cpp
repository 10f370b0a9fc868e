#include <algorithm>

#include "FuzzTargets.h"
#include "foundation/Value.h"
#include "imageio/CGImageDestination.h"
#include "imageio/CGImageProperties.h"
#include "imageio/CGImageSource.h"
#include "imageio/JPEGCodec.h"
#include "imageio/JPEGRegionDecoder.h"

namespace fuzz_targets {

namespace {

// Properties as the image saver writes them: the capture's EXIF minus its orientation,
// plus a GPS position.
foundation::Dictionary savedProperties() {
    foundation::Dictionary exif{{"ExposureTime", 0.01}, {"ISOSpeedRatings", foundation::Array{100}}};
    foundation::Dictionary gps{{imageio::kCGImagePropertyGPSLatitude, 33.45},
                               {imageio::kCGImagePropertyGPSLatitudeRef, "S"},
                               {imageio::kCGImagePropertyGPSLongitude, 70.66},
                               {imageio::kCGImagePropertyGPSLongitudeRef, "W"}};
    return {{imageio::kCGImagePropertyExifDictionary, exif}, {imageio::kCGImagePropertyGPSDictionary, gps}};
}

// The middle of the picture decoded alone: only where the whole picture decodes, and
// its very pixels.
void decodeThePictureMiddle(const std::uint8_t* data, std::size_t size, const graphics::UIImageRef& whole) {
    const auto header = imageio::JPEGRegionDecoder::readHeader(data, size);
    if (!header) return;
    const cv::Size picture = header->displayed;
    const cv::Rect middle(picture.width / 4, picture.height / 4, std::max(1, picture.width / 2),
                          std::max(1, picture.height / 2));
    const auto part = imageio::JPEGRegionDecoder::decode(data, size, middle);
    if (!part) return;
    require(whole != nullptr, "a part decodes only where the whole picture does");
    const cv::Rect stored = imageio::JPEGRegionDecoder::storedRect(middle, header->orientation, whole->bitmap().size());
    require(part->bitmap().type() == whole->bitmap().type() &&
                cv::norm(part->bitmap(), whole->bitmap()(stored), cv::NORM_INF) == 0,
            "a part's pixels are the whole picture's");
}

}  // namespace

// Decoding, whole or in part, reading properties and rewriting metadata never crash on
// hostile bytes; a rewrite without an orientation leaves none of the source's behind.
int jpegExif(const std::uint8_t* data, std::size_t size) {
    const auto image = imageio::JPEGCodec::decode(data, size);
    if (image) {
        const long long pixels = static_cast<long long>(image->pixelWidth()) * image->pixelHeight();
        require(pixels <= imageio::JPEGCodec::kMaxPixelCount, "decoded pixel count is capped");
    }
    (void)imageio::JPEGCodec::readExifOrientation(data, size);
    decodeThePictureMiddle(data, size, image);

    auto source = imageio::CGImageSource::createWithData(foundation::Bytes(data, data + size));
    if (!source || source->count() == 0) return 0;
    (void)source->copyPropertiesAtIndex(0);

    auto destination = imageio::CGImageDestination::createWithData(*source->type(), 1);
    if (!destination) return 0;
    const auto properties = savedProperties();
    destination->addImageFromSource(*source, 0, &properties);
    if (!destination->finalize()) return 0;
    const auto& written = destination->data();
    const auto orientation = imageio::JPEGCodec::readExifOrientation(written.data(), written.size());
    require(!orientation || *orientation == 1, "a rewrite without an orientation keeps none of the source's");
    return 0;
}

}  // namespace fuzz_targets
