#pragma once

#include <optional>
#include <string>

#include "Core/KavoriParams.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace kavori {

// The error domain of every error the SDK reports.
inline constexpr const char* kKavoriErrorDomain = "KavoriSDK";

// Text lookup, the one error builder and the image saver. One shared instance, created
// on first use; it keeps no state, so any thread may call it.
class GlobalMethods {
public:
    static GlobalMethods& shared();

    // The host application's text for key from its default localisation table
    // (the main bundle's Localizable.strings), else defaultValue.
    std::string getLocalizedString(const std::string& key, const std::string& defaultValue) const;

    // An error of domain "KavoriSDK" with the code of `error` and one user-info entry,
    // the description: `message`, or the code's built-in message when message is empty.
    foundation::Error getNSError(const std::string& message, KavoriParams::Error error) const;

    // Writes a captured JPEG to "LM<milliseconds since 1970>.jpg" in the Documents folder
    // and returns the file's full path. Without metadata the bytes are written as they
    // are; with metadata the image is written with that metadata, minus "Orientation",
    // plus the GPS dictionary of LMLocationManager under "{GPS}" (pixels not re-encoded).
    // Files are created exclusively and owner-only: when the name is taken (two saves in
    // one millisecond) the next free number is used, so no save replaces another.
    // Returns the empty text, leaving no file, when the bytes are not an image (with
    // metadata) or the file cannot be written. Synchronous, on the caller's thread.
    std::string saveImage(const foundation::Bytes& data, const std::optional<foundation::Dictionary>& metadata) const;

private:
    GlobalMethods() = default;
};

}  // namespace kavori
