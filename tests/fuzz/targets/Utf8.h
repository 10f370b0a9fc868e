#pragma once

#include <string_view>

namespace fuzz_targets {

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace fuzz_targets
