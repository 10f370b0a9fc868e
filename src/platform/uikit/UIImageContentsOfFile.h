#pragma once

#include <filesystem>
#include <memory>

#include "graphics/UIImage.h"

namespace uikit {

// The platform's image from a file's contents, for the JPEG files the SDK writes: the
// decoded image at scale 1, tagged with the file's EXIF orientation. Nothing when the
// file cannot be read or is not a valid JPEG (decoding is capped as JPEGCodec's).
// Any thread.
std::shared_ptr<graphics::UIImage> UIImageContentsOfFile(const std::filesystem::path& path);

}  // namespace uikit
