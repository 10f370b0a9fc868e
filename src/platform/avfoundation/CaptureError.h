#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "avfoundation/AVCaptureTypes.h"
#include "foundation/Error.h"

namespace avfoundation {

// An error of the capture framework's domain with its description.
inline foundation::Error captureError(std::int64_t code, std::string_view description) {
    return foundation::Error{AVFoundationErrorDomain, code,
                             {{foundation::kLocalizedDescriptionKey, std::string(description)}}};
}

}  // namespace avfoundation
