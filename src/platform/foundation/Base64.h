#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace foundation {

// Standard Base64: the alphabet with "+" and "/", "=" padding to a multiple of four,
// no line breaks.
std::string base64Encode(const std::uint8_t* data, std::size_t size);
std::string base64Encode(std::string_view bytes);
// Empty on any character outside the alphabet or a wrong length.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace foundation
