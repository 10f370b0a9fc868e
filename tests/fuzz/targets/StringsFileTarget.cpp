#include <string_view>

#include "FuzzTargets.h"
#include "Utf8.h"
#include "foundation/StringsFile.h"

namespace fuzz_targets {

// A table parsed from valid UTF-8 holds only valid UTF-8: escapes never make broken text.
int stringsFile(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = foundation::parseStringsFile(text);
    if (!table.hasValue() || !isValidUtf8(text)) return 0;
    for (const auto& [key, value] : table.value()) {
        require(isValidUtf8(key), "keys are valid UTF-8");
        require(isValidUtf8(value), "values are valid UTF-8");
    }
    return 0;
}

}  // namespace fuzz_targets
