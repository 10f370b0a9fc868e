#pragma once

#include <cstdint>
#include <string>

#include "foundation/Error.h"

namespace net {

// The one translation from libcurl's outcome of a transfer to the platform's URL error
// codes (foundation::URLError). curlCode is a CURLcode; osErrno is CURLINFO_OS_ERRNO and
// tlsVerifyResult CURLINFO_SSL_VERIFYRESULT of the failed transfer (0 when unknown).
// Returns 0 for CURLE_OK.
std::int64_t urlErrorCode(int curlCode, long osErrno = 0, long tlsVerifyResult = 0);

// The error value for a URL error code: domain NSURLErrorDomain, the code, and the
// platform's description of it under the localized-description key.
foundation::Error makeURLError(std::int64_t code, const std::string& failingURL = "");

}  // namespace net
