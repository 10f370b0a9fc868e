/*
 * Accepts the raw orientation values 1 to 4, so 0 and 5 are refused.
 */
#include "avfoundation/AVCaptureTypes.h"

namespace avfoundation {

bool isValidVideoOrientation(std::int64_t raw) { return raw >= 1 && raw <= 4; }

}  // namespace avfoundation
