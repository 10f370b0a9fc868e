#pragma once

#include <string>

namespace foundation {

// The one reader of settings that have a value fixed at build time and may be
// overridden at run time: the environment variable of the same name wins when it is set
// and not empty, else the build-time value is used. Each owner documents the moment it
// reads its settings (and reads them only then), so that changing the environment
// later changes nothing that was already read. Any thread, as getenv is.
//
//   const std::string url = EnvironmentSetting::read("KAVORI_ANALYTICS_TRACK_URL", KAVORI_ANALYTICS_TRACK_URL);
class EnvironmentSetting {
public:
    EnvironmentSetting() = delete;

    static std::string read(const char* name, const char* buildTimeValue);
};

}  // namespace foundation
