#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

// The HTTP part of a reply: status and header fields.
// A plain value; any thread.
class HTTPURLResponse {
public:
    using HeaderFields = std::vector<std::pair<std::string, std::string>>;

    // The fields in the order received.
    HTTPURLResponse(long statusCode, HeaderFields headerFields)
        : statusCode_(statusCode), headerFields_(std::move(headerFields)) {}

    long statusCode() const { return statusCode_; }
    // The first field of that name; names compare without regard to case.
    std::optional<std::string> value(const std::string& name) const;
    // The Content-Type's type/subtype in lower case without parameters, or nothing.
    std::optional<std::string> mimeType() const;

private:
    long statusCode_;
    HeaderFields headerFields_;
};

// ASCII case-insensitive equality, as header names compare.
bool equalsIgnoringCase(const std::string& a, const std::string& b);

}  // namespace net
