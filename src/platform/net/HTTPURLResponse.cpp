/*
 * Looks up reply headers without regard to case and reduces the Content-Type to a bare lower-case
 * type that can be compared.
 */
#include "net/HTTPURLResponse.h"

#include <algorithm>
#include <cctype>

namespace net {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes must be compared first, since std::equal reads as many characters from b as a has.
    // Taking unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
    // which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::optional<std::string> HTTPURLResponse::value(const std::string& name) const {
    for (const auto& [key, value] : headerFields_) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> HTTPURLResponse::mimeType() const {
    std::optional<std::string> contentType = value("Content-Type");
    if (!contentType) return std::nullopt;
    // Without a semicolon, find() gives npos and the whole value is kept. " Text/HTML ;
    // charset=utf-8" becomes "text/html" after the steps below.
    std::string type = contentType->substr(0, contentType->find(';'));
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
    type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
    if (type.empty()) return std::nullopt;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

}  // namespace net
