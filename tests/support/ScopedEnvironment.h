#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kavori::testing {

// Sets (or unsets) one environment variable for the guard's life and restores the
// value it had before, also when an assertion ends the test early.
//
//   const ScopedEnvironment anchor("KAVORI_TRUST_ANCHOR_FILE", service.caFile().string());
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        apply(value);
    }
    // A null value unsets the variable.
    ScopedEnvironment(std::string name, const char* value)
        : ScopedEnvironment(std::move(name), value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedEnvironment() { apply(saved_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace kavori::testing
