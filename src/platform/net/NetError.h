#pragma once

#include <cstdint>

namespace net {

// Failures the HTTP client raises itself (not transport failures, which carry
// foundation::kURLErrorDomain): a rejected URL or header, a body that could not be
// written, a reply rejected by validation or one that could not be decoded.
inline constexpr const char* kClientErrorDomain = "net.ClientError";

namespace ClientError {
inline constexpr std::int64_t invalidURL = 1;
inline constexpr std::int64_t invalidHeader = 2;
inline constexpr std::int64_t bodyEncodingFailed = 3;
inline constexpr std::int64_t unacceptableContentType = 4;
inline constexpr std::int64_t missingContentType = 5;
inline constexpr std::int64_t jsonSerializationFailed = 6;
inline constexpr std::int64_t inputDataNilOrZeroLength = 7;
}  // namespace ClientError

}  // namespace net
