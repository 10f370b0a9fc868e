#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>

namespace kavori::testing {

// The real photographs that scripts/install-deps.sh takes out of Debian's scikit-image
// package: "astronaut.png" (public domain) and "camera.png" (CC0). The environment's
// KAVORI_TEST_PHOTOS_DIR wins over the folder the build was configured with.
inline std::filesystem::path testPhotoPath(const std::string& name) {
    const char* dir = std::getenv("KAVORI_TEST_PHOTOS_DIR");
#ifdef KAVORI_TEST_PHOTOS_DIR
    if (dir == nullptr || *dir == '\0') dir = KAVORI_TEST_PHOTOS_DIR;
#endif
    return std::filesystem::path(dir == nullptr ? "." : dir) / name;
}

// The photograph as 8-bit BGR, empty when it cannot be read; why says what to do then.
inline cv::Mat readTestPhoto(const std::string& name, std::string& why) {
    const std::filesystem::path path = testPhotoPath(name);
    cv::Mat photo = cv::imread(path.string(), cv::IMREAD_COLOR);
    if (photo.empty()) why = "cannot read " + path.string() + ": run scripts/install-deps.sh, which fetches it";
    return photo;
}

}  // namespace kavori::testing
