#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Object.h"

namespace kavori {

// The SDK's integer enumerations. Each compares by raw value; fromRawValue<E>(raw)
// is the failable construction and yields nothing outside the listed raws. The
// setters that take a raw integer store it unchecked, so a field of these types may
// hold a value outside its cases.
class KavoriParams : public foundation::Object {
public:
    enum class DocumentType : std::int64_t { card = 0, a4 = 1, passport = 2, other = 3 };

    // Only "is it 0" is ever asked: 0 selects the Asia-Pacific hosts, anything else India.
    enum class Region : std::int64_t { asiaPacific = 0, india = 1, region2 = 2 };

    // Stored by initialize and read by nothing.
    enum class Product : std::int64_t { product0 = 0, product1 = 1 };

    enum class LivenessMode : std::int64_t { none = 0, textureLiveness = 1, textureAndGestureLiveness = 2 };

    enum class Error : std::int64_t {
        unknownError = 2,
        userCancelled = 3,
        cameraPermissionDenied = 4,
        cameraSetupFailed = 5,
        sdkNotInitialized = 6,
        networkError = 102,
        authenticationFailed = 103,
        serverError = 104,
        gestureFaceMismatch = 201,
        serverFaceNotDetected = 202,
        faceNotFound = 300,
    };

    template <class E>
    static std::optional<E> fromRawValue(std::int64_t raw);

    template <class E>
    static std::int64_t rawValue(E e) {
        return static_cast<std::int64_t>(e);
    }

    // The error whose code is `code`, or nothing. Lets a host map a received error back.
    static std::optional<Error> getError(std::int64_t code);

    // The built-in message of an error code, used when a raiser passes an empty message.
    static const std::string& defaultMessage(Error error);
};

template <>
std::optional<KavoriParams::DocumentType> KavoriParams::fromRawValue(std::int64_t raw);
template <>
std::optional<KavoriParams::Region> KavoriParams::fromRawValue(std::int64_t raw);
template <>
std::optional<KavoriParams::Product> KavoriParams::fromRawValue(std::int64_t raw);
template <>
std::optional<KavoriParams::LivenessMode> KavoriParams::fromRawValue(std::int64_t raw);
template <>
std::optional<KavoriParams::Error> KavoriParams::fromRawValue(std::int64_t raw);

}  // namespace kavori
