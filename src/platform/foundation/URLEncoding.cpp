/*
 * Escapes and decodes URL query text byte by byte, so multi-byte UTF-8 characters become one
 * escape per byte. The query builder escapes both sides of each pair before joining them, which
 * keeps a "&" or "=" inside a value from being read as a delimiter.
 */
#include "foundation/URLEncoding.h"

#include <cctype>

namespace foundation {

std::string percentEscapeQueryComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A plain char may be negative for bytes from 0x80 up, which would break isalnum and the
        // table index below.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '?') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Checking both digits first keeps stoi from throwing; "100%" and "%4" pass through
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string queryString(const std::vector<std::pair<std::string, std::string>>& parameters) {
    std::string out;
    for (const auto& [k, v] : parameters) {
        // Even an empty key adds "=", so out is empty only before the first pair.
        if (!out.empty()) out += '&';
        out += percentEscapeQueryComponent(k);
        out += '=';
        out += percentEscapeQueryComponent(v);
    }
    return out;
}

}  // namespace foundation
