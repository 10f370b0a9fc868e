#pragma once

#include <filesystem>
#include <memory>

#include "graphics/UIImage.h"

namespace uikit {

// The platform's image from a file's contents: any image the image layer reads (the JPEG
// files the SDK writes, PNG), decoded at scale 1, a JPEG tagged with its EXIF orientation.
// Nothing when the path cannot be read as a file or does not decode (see
// imageio::CGImageSource::createWithURL). Any thread.
std::shared_ptr<graphics::UIImage> UIImageContentsOfFile(const std::filesystem::path& path);

}  // namespace uikit
