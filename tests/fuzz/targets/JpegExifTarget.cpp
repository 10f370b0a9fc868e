#include "FuzzTargets.h"
#include "foundation/Value.h"
#include "imageio/CGImageDestination.h"
#include "imageio/CGImageProperties.h"
#include "imageio/CGImageSource.h"
#include "imageio/JPEGCodec.h"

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

}  // namespace

// Decoding, reading properties and rewriting metadata never crash on hostile bytes; a
// rewrite without an orientation leaves none of the source's behind.
int jpegExif(const std::uint8_t* data, std::size_t size) {
    if (auto image = imageio::JPEGCodec::decode(data, size)) {
        const long long pixels = static_cast<long long>(image->pixelWidth()) * image->pixelHeight();
        require(pixels <= imageio::JPEGCodec::kMaxPixelCount, "decoded pixel count is capped");
    }
    (void)imageio::JPEGCodec::readExifOrientation(data, size);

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
