#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

// Percent-escapes a query key or value in UTF-8 with upper-case hex digits. Kept as
// they are: letters, digits, "-._~" and "/" "?"; everything else is escaped, the
// delimiters ":#[]@" and "!$&'()*+,;=" included, so "+" travels as %2B and "=" as %3D.
std::string percentEscapeQueryComponent(std::string_view text);

// Reverses percentEscapeQueryComponent; "+" is taken literally. Malformed escapes are kept.
std::string percentDecode(std::string_view text);

// "k1=v1&k2=v2" with both sides escaped, in the order given.
std::string queryString(const std::vector<std::pair<std::string, std::string>>& parameters);

}  // namespace foundation
