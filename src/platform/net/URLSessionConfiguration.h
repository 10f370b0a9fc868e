#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace net {

// How a URLSession talks to servers. A plain value: the session copies it when it is
// made, so changing a configuration afterwards changes nothing.
//
// TLS peer and host verification are always on, against the system's trust store;
// trustAnchorFile adds the certificates of one PEM file to that store (a test's or a
// staging service's own CA). There is deliberately no setting that turns verification off.
struct URLSessionConfiguration {
    // The longest wait for more data (connecting included) before the request fails
    // with URLError::timedOut, in seconds.
    double timeoutIntervalForRequest = 30;
    // The longest time for the whole exchange, upload and reply included, in seconds.
    double timeoutIntervalForResource = 30;
    // Headers added to every request unless the request sets the same name.
    std::map<std::string, std::string> httpAdditionalHeaders;
    // Extra trust anchors: a PEM file of CA certificates, added to the system's.
    std::optional<std::filesystem::path> trustAnchorFile;
    // Replies longer than this fail with URLError::dataLengthExceedsMaximum, so that an
    // endless reply cannot exhaust memory.
    std::uint64_t maximumResponseSize = 16 * 1024 * 1024;
    // Where upload bodies are written; the system's temporary folder when empty.
    std::filesystem::path temporaryDirectory;

    // The platform's default configuration: the values above.
    static URLSessionConfiguration defaultConfiguration() { return {}; }
};

}  // namespace net
