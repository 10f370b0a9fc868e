#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "avfoundation/AVCaptureTypes.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"

namespace avfoundation {

// An error of the capture framework's domain with its description.
inline foundation::Error captureError(std::int64_t code, std::string_view description) {
    return foundation::Error{AVFoundationErrorDomain, code,
                             {{foundation::kLocalizedDescriptionKey, std::string(description)}}};
}

// The same error as the failed result of an operation that gives nothing.
inline foundation::Expected<void> captureFailure(std::int64_t code, std::string_view description) {
    return foundation::Expected<void>::failure(captureError(code, description));
}

}  // namespace avfoundation
