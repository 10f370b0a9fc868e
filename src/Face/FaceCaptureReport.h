#pragma once

#include <optional>
#include <string>

#include "foundation/Value.h"

namespace kavori {

// Reads the face camera's report of a saved selfie: "imageUri", an array holding the
// path of the saved face crop, and "fullImageUri", the path of the whole frame when it
// was asked for. Plain function. Any thread.
class FaceCaptureReport {
public:
    struct Capture {
        foundation::Dictionary result;  // "imageUri" (a path) and, when reported, "fullImageUri"
        std::string selfiePath;
    };

    // Nothing when the report is missing or empty, or its "imageUri" is not a non-empty
    // array of strings whose first path is not empty.
    static std::optional<Capture> read(const std::optional<foundation::Dictionary>& report);
};

}  // namespace kavori
