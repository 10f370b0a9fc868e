#include <string_view>

#include "FuzzTargets.h"
#include "foundation/Value.h"

namespace fuzz_targets {

// What parses serialises, and what it serialises to parses back to the same value.
int jsonValue(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = foundation::Value::parseJSON(text);
    if (!value) return 0;
    const auto written = value->toJSON();
    if (!written) return 0;  // non-finite numbers have no JSON form
    const auto again = foundation::Value::parseJSON(*written);
    require(again.has_value(), "serialised JSON parses again");
    require(*again == *value, "a JSON round trip keeps the value");
    return 0;
}

}  // namespace fuzz_targets
