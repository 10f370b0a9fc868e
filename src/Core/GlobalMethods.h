#pragma once

#include <string>

#include "Core/KavoriParams.h"
#include "foundation/Error.h"

namespace kavori {

// The error domain of every error the SDK reports.
inline constexpr const char* kKavoriErrorDomain = "KavoriSDK";

// Text lookup and the one error builder. One shared instance, created on first use;
// it keeps no state, so any thread may call it.
class GlobalMethods {
public:
    static GlobalMethods& shared();

    // The host application's text for key from its default localisation table
    // (the main bundle's Localizable.strings), else defaultValue.
    std::string getLocalizedString(const std::string& key, const std::string& defaultValue) const;

    // An error of domain "KavoriSDK" with the code of `error` and one user-info entry,
    // the description: `message`, or the code's built-in message when message is empty.
    foundation::Error getNSError(const std::string& message, KavoriParams::Error error) const;

private:
    GlobalMethods() = default;
};

}  // namespace kavori
