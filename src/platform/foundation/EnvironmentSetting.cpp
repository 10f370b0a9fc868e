/*
 * Looks a setting up in the process environment first; a null build-time value gives an empty
 * string.
 */
#include "foundation/EnvironmentSetting.h"

#include <cstdlib>

namespace foundation {

std::string EnvironmentSetting::read(const char* name, const char* buildTimeValue) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
    return buildTimeValue ? buildTimeValue : "";
}

}  // namespace foundation
