/*
 * Finds a named image in a bundle by trying suffixes from the highest scale down, decodes it with
 * OpenCV and converts it to four-channel BGRA.
 */
#include "uikit/UIImageNamed.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace uikit {

std::shared_ptr<graphics::UIImage> UIImageNamed(const std::string& name, const foundation::Bundle& bundle) {
    if (name.empty()) return nullptr;
    const struct {
        const char* suffix;
        const char* ext;
        double scale;
    } candidates[] = {{"@3x", "png", 3}, {"@2x", "png", 2}, {"", "png", 1}, {"", "jpg", 1}};
    for (const auto& c : candidates) {
        auto path = bundle.pathForResource(name + c.suffix, c.ext);
        // Only a missing file moves on to the next candidate; one that is found but fails to
        // decode ends the search with null.
        if (!path) continue;
        cv::Mat raw;
        try {
            raw = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
        } catch (const cv::Exception&) {
            // OpenCV refuses some files (a declared size beyond its limit) by throwing.
            return nullptr;
        }
        // IMREAD_UNCHANGED keeps the file's own depth and alpha, so a 16-bit PNG reaches this
        // check and is refused.
        if (raw.empty() || raw.depth() != CV_8U) return nullptr;
        cv::Mat bgra;
        switch (raw.channels()) {
        case 1: cv::cvtColor(raw, bgra, cv::COLOR_GRAY2BGRA); break;
        case 3: cv::cvtColor(raw, bgra, cv::COLOR_BGR2BGRA); break;
        case 4: bgra = raw; break;
        default: return nullptr;
        }
        return graphics::UIImage::make(bgra, c.scale);
    }
    return nullptr;
}

}  // namespace uikit
