#pragma once

#include <cstdint>
#include <string>

#include "foundation/Value.h"

namespace foundation {

// The user-info key of an error's human-readable description.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

// An error value: a domain, an integer code and a user-info dictionary.
// Copyable and compared by value; completions carry std::optional<Error>.
struct Error {
    std::string domain;
    std::int64_t code = 0;
    Dictionary userInfo;

    // The text under kLocalizedDescriptionKey, or a generic text naming domain and code.
    std::string localizedDescription() const;

    friend bool operator==(const Error&, const Error&) = default;
};

// The platform's URL-loading error domain and the codes the HTTP client reports.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
namespace URLError {
inline constexpr std::int64_t unknown = -1;
inline constexpr std::int64_t cancelled = -999;
inline constexpr std::int64_t badURL = -1000;
inline constexpr std::int64_t timedOut = -1001;
inline constexpr std::int64_t unsupportedURL = -1002;
inline constexpr std::int64_t cannotFindHost = -1003;
inline constexpr std::int64_t cannotConnectToHost = -1004;
inline constexpr std::int64_t networkConnectionLost = -1005;
inline constexpr std::int64_t dnsLookupFailed = -1006;
inline constexpr std::int64_t httpTooManyRedirects = -1007;
inline constexpr std::int64_t resourceUnavailable = -1008;
inline constexpr std::int64_t notConnectedToInternet = -1009;
inline constexpr std::int64_t badServerResponse = -1011;
inline constexpr std::int64_t userAuthenticationRequired = -1013;
inline constexpr std::int64_t zeroByteResource = -1014;
inline constexpr std::int64_t cannotDecodeRawData = -1015;
inline constexpr std::int64_t cannotDecodeContentData = -1016;
inline constexpr std::int64_t cannotParseResponse = -1017;
inline constexpr std::int64_t dataLengthExceedsMaximum = -1103;
inline constexpr std::int64_t secureConnectionFailed = -1200;
inline constexpr std::int64_t serverCertificateHasBadDate = -1201;
inline constexpr std::int64_t serverCertificateUntrusted = -1202;
inline constexpr std::int64_t serverCertificateHasUnknownRoot = -1203;
inline constexpr std::int64_t serverCertificateNotYetValid = -1204;
inline constexpr std::int64_t clientCertificateRejected = -1205;
inline constexpr std::int64_t clientCertificateRequired = -1206;
inline constexpr std::int64_t cannotLoadFromNetwork = -2000;
inline constexpr std::int64_t cannotCreateFile = -3000;
inline constexpr std::int64_t cannotOpenFile = -3001;
}  // namespace URLError

}  // namespace foundation
