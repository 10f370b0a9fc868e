/*
 * Checks raw integers before they become enumeration values and finds the built-in message of an
 * error code. Document types, regions, products and liveness modes have gapless raws and go
 * through one range check. Error codes have gaps, so they are searched in a table that also
 * supplies the messages.
 */
#include "Core/KavoriParams.h"

#include <array>
#include <utility>

namespace kavori {

namespace {

using Error = KavoriParams::Error;

// The one table of error codes and their built-in messages.
const std::array<std::pair<Error, std::string>, 11>& errorTable() {
    // unknownError has to stay the first row, because defaultMessage falls back to the front
    // entry. The array size is written by hand: a size larger than the number of rows would leave
    // entries of code 0 with an empty message, and fromRawValue would then accept 0.
    static const std::array<std::pair<Error, std::string>, 11> table = {{
        {Error::unknownError, "Unknow error has occured"},
        {Error::userCancelled, "Operation cancelled by user"},
        {Error::cameraPermissionDenied, "User denied camera permission"},
        {Error::cameraSetupFailed, "Error setting up camera"},
        {Error::sdkNotInitialized, "SDK not initialized properly. Did you call KavoriSDK.initialize()?"},
        {Error::networkError, "Network Error. Internet is either non-existent or very patchy"},
        {Error::authenticationFailed,
         "Request cannot be authenticated/authorized. Are you sure you have initialized the SDK with proper values"},
        {Error::serverError, "Server returned with non 200 error"},
        {Error::gestureFaceMismatch, "One or more faces in gestures don't match the selfie taken."},
        {Error::serverFaceNotDetected, "Face could not be detected in the image by the server"},
        {Error::faceNotFound, "Face is not found in the frame"},
    }};
    return table;
}

// Both bounds are inclusive and gaps are not noticed, so this suits only enumerations with
// consecutive raws. With bounds 0 and 3, raw 3 gives a value while -1 and 4 give nothing.
template <class E>
std::optional<E> inRange(std::int64_t raw, std::int64_t first, std::int64_t last) {
    if (raw < first || raw > last) return std::nullopt;
    return static_cast<E>(raw);
}

}  // namespace

template <>
std::optional<KavoriParams::DocumentType> KavoriParams::fromRawValue(std::int64_t raw) {
    return inRange<DocumentType>(raw, 0, 3);
}

template <>
std::optional<KavoriParams::Region> KavoriParams::fromRawValue(std::int64_t raw) {
    return inRange<Region>(raw, 0, 2);
}

template <>
std::optional<KavoriParams::Product> KavoriParams::fromRawValue(std::int64_t raw) {
    return inRange<Product>(raw, 0, 1);
}

template <>
std::optional<KavoriParams::LivenessMode> KavoriParams::fromRawValue(std::int64_t raw) {
    return inRange<LivenessMode>(raw, 0, 2);
}

template <>
std::optional<KavoriParams::Error> KavoriParams::fromRawValue(std::int64_t raw) {
    // A range from 2 to 300 would let unlisted codes through, hence the comparison with each row:
    // 104 gives serverError, 105 gives nothing.
    for (const auto& [error, message] : errorTable()) {
        if (rawValue(error) == raw) return error;
    }
    return std::nullopt;
}

std::optional<KavoriParams::Error> KavoriParams::getError(std::int64_t code) {
    return fromRawValue<Error>(code);
}

// The reference points into the static table, so no copy is made.
const std::string& KavoriParams::defaultMessage(Error error) {
    for (const auto& [e, message] : errorTable()) {
        if (e == error) return message;
    }
    // Only reachable with an integer that is none of the eleven codes.
    return errorTable().front().second;
}

}  // namespace kavori
