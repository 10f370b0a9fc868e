/*
 * Loads an image file by opening it as an image source and decoding its first image.
 */
#include "uikit/UIImageContentsOfFile.h"

#include "imageio/CGImageSource.h"

namespace uikit {

std::shared_ptr<graphics::UIImage> UIImageContentsOfFile(const std::filesystem::path& path) {
    auto source = imageio::CGImageSource::createWithURL(path);
    return source ? source->createImageAtIndex(0) : nullptr;
}

}  // namespace uikit
