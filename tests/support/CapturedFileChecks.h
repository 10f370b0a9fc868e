/*
 * Checks a saved picture's metadata block by block and stops at the first mismatch, whose message
 * names the file. The parsed properties supply the TIFF, EXIF and GPS blocks, while the raw bytes
 * are also searched for an orientation. Small lookups turn an absent block or value into a result
 * that cannot match, so the comparisons need no separate presence checks for GPS.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imageio/CGImageProperties.h"
#include "imageio/CGImageSource.h"
#include "imageio/JPEGCodec.h"
#include "location/CLLocationManager.h"

namespace kavori::testing {

// Whether the file a camera view saved carries the capture's metadata as the image saver
// writes it: the still's TIFF and EXIF blocks (as the scripted cameras make them), no
// orientation anywhere, and the GPS position of `where`.
//
//   EXPECT_TRUE(carriesCaptureMetadata(path, {{-33.45, -70.66}, 520}));
inline ::testing::AssertionResult carriesCaptureMetadata(const std::string& path, const location::CLLocation& where) {
    auto source = imageio::CGImageSource::createWithURL(path);
    // A file that does not open and one without properties both end as nullopt, so one check
    // covers them.
    const auto properties = source ? source->copyPropertiesAtIndex(0) : std::nullopt;
    if (!properties) return ::testing::AssertionFailure() << path << " has no readable metadata";
    // Gives null both for a missing key and for a value that is not a dictionary.
    const auto block = [&](const char* key) -> const foundation::Dictionary* {
        const foundation::Value* value = foundation::find(*properties, key);
        return value ? value->dictionary() : nullptr;
    };
    // Orientation is looked for twice, in the parsed properties and in the JPEG's own EXIF bytes,
    // so a tag that only one reader reports still fails the check.
    if (properties->count(imageio::kCGImagePropertyOrientation) ||
        imageio::JPEGCodec::readExifOrientation(source->data().data(), source->data().size())) {
        return ::testing::AssertionFailure() << path << " keeps an orientation";
    }
    const auto* tiff = block(imageio::kCGImagePropertyTIFFDictionary);
    if (!tiff || !tiff->count("Make") || !tiff->count("Model") || tiff->count("Orientation")) {
        return ::testing::AssertionFailure() << path << " lacks the capture's TIFF block, or keeps its orientation";
    }
    const auto* exif = block(imageio::kCGImagePropertyExifDictionary);
    if (!exif || !exif->count("DateTimeOriginal")) return ::testing::AssertionFailure() << path << " lacks the EXIF block";
    const auto* gps = block(imageio::kCGImagePropertyGPSDictionary);
    // A missing number becomes NAN, and every comparison with NAN is false. The tests below are
    // therefore written as !(difference < 1e-6), which fails on NAN; difference >= 1e-6 would let
    // a missing value pass.
    const auto number = [&](const char* key) {
        const foundation::Value* value = gps ? foundation::find(*gps, key) : nullptr;
        return value && value->number() ? *value->number() : NAN;
    };
    const auto text = [&](const char* key) {
        const foundation::Value* value = gps ? foundation::find(*gps, key) : nullptr;
        return value && value->string() ? *value->string() : std::string();
    };
    const double latitude = where.coordinate.latitude, longitude = where.coordinate.longitude;
    // Latitude and longitude are stored as magnitudes with a letter for the sign: -33.45, -70.66
    // must read 33.45 S, 70.66 W. Zero counts as N and E.
    if (!(std::abs(number(imageio::kCGImagePropertyGPSLatitude) - std::abs(latitude)) < 1e-6) ||
        text(imageio::kCGImagePropertyGPSLatitudeRef) != (latitude < 0 ? "S" : "N") ||
        !(std::abs(number(imageio::kCGImagePropertyGPSLongitude) - std::abs(longitude)) < 1e-6) ||
        text(imageio::kCGImagePropertyGPSLongitudeRef) != (longitude < 0 ? "W" : "E") ||
        !(std::abs(number(imageio::kCGImagePropertyGPSAltitude) - where.altitude) < 1e-6)) {
        return ::testing::AssertionFailure() << path << " does not carry the GPS position the phone knew";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kavori::testing
