/*
 * Turns the camera's loose report into a checked selfie path and a result dictionary, or into
 * nothing. The image array must pass as a whole before its first path is used, while the full
 * image path is optional and cannot fail the reading.
 */
#include "Face/FaceCaptureReport.h"

#include <algorithm>

namespace kavori {

std::optional<FaceCaptureReport::Capture> FaceCaptureReport::read(const std::optional<foundation::Dictionary>& report) {
    if (!report || report->empty()) return std::nullopt;
    const foundation::Value* uris = foundation::find(*report, "imageUri");
    const foundation::Array* paths = uris ? uris->array() : nullptr;
    if (!paths || paths->empty()) return std::nullopt;
    // One element that is not a string rejects the whole array, even when the first path is good.
    if (!std::all_of(paths->begin(), paths->end(), [](const foundation::Value& v) { return v.string() != nullptr; })) {
        return std::nullopt;
    }
    const std::string& first = *paths->front().string();
    // An empty path names no file: the same failure as a missing one.
    if (first.empty()) return std::nullopt;

    Capture capture{{{"imageUri", first}}, first};
    if (const foundation::Value* full = foundation::find(*report, "fullImageUri"); full && full->string()) {
        capture.result["fullImageUri"] = *full->string();
    }
    return capture;
}

}  // namespace kavori
