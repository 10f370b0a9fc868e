#include "uikit/UIImageContentsOfFile.h"

#include <fstream>
#include <iterator>

#include "imageio/JPEGCodec.h"

namespace uikit {

std::shared_ptr<graphics::UIImage> UIImageContentsOfFile(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    foundation::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return nullptr;
    return imageio::JPEGCodec::decode(bytes);
}

}  // namespace uikit
