/*
 * Checks that saving a JPEG with new metadata replaces the source's EXIF data and leaves the
 * compressed pixels byte for byte as they were. Most tests encode a small JPEG in memory, send it
 * through a CGImageSource and a CGImageDestination, then read the result back as a property
 * dictionary or walk its segments. A destination is used in a fixed order: create it, add one
 * image, finalize, and take the data only if finalize succeeded. Refusals show up either as an
 * empty destination or as a false finalize.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "imageio/CGImageDestination.h"
#include "imageio/CGImageProperties.h"
#include "imageio/JPEGCodec.h"
#include "support/TempDir.h"

using namespace imageio;
using foundation::Dictionary;
using foundation::Value;

namespace {

// The stored picture is 64 wide and 48 high. The default tag is written as EXIF orientation 6, so
// a test can tell whether the source's own tag was kept, replaced or dropped.
foundation::Bytes sampleJpeg(graphics::UIImageOrientation o = graphics::UIImageOrientation::right) {
    cv::Mat m(48, 64, CV_8UC4, cv::Scalar(30, 120, 200, 255));
    return *JPEGCodec::encode(*graphics::UIImage::make(m, 1, o), 0.9);
}

// The entropy-coded image data: everything from the start-of-scan marker on.
foundation::Bytes scanData(const foundation::Bytes& jpeg) {
    // Starts at 2 to step over the two-byte start-of-image marker, which has no length field.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF) continue;
        if (jpeg[i + 1] == 0xDA) return {jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end()};
        // A segment's length is big-endian and counts its own two bytes but not the marker before
        // it.
        const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
        // The loop's ++i supplies the last step to the next marker: from i = 2 with length 16, i
        // becomes 19 and then 20, which is 2 + 2 + 16.
        i += 1 + length;
    }
    return {};
}

// Runs the whole save path in memory. Null properties ask for a plain copy, while a dictionary,
// even an empty one, asks for new metadata; nullopt means finalize failed.
std::optional<foundation::Bytes> rewrite(const foundation::Bytes& jpeg, const Dictionary* properties) {
    auto source = CGImageSource::createWithData(jpeg);
    auto destination = CGImageDestination::createWithData(kUTTypeJPEG, 1);
    destination->addImageFromSource(*source, 0, properties);
    if (!destination->finalize()) return std::nullopt;
    return destination->data();
}

Dictionary readBack(const foundation::Bytes& jpeg) { return *CGImageSource::createWithData(jpeg)->copyPropertiesAtIndex(0); }

// A value that is not a number gives -1, which lies far from every figure the tests expect and so
// fails their tolerance.
double number(const Dictionary& d, const char* group, const char* key) {
    return d.at(group).dictionary()->at(key).number().value_or(-1);
}

}  // namespace

TEST(CGImageDestination, ExifTiffAndGpsSurviveTheRoundTripWithPixelsUntouched) {
    const auto jpeg = sampleJpeg();
    // Mixes value kinds on purpose: fractions, text, whole numbers, a one-element array and a key
    // that matches no tag.
    const Dictionary properties{
        {"Orientation", Value(6)},
        {"{Exif}", Value(Dictionary{{"ExposureTime", Value(1.0 / 30)},
                                    {"FNumber", Value(1.8)},
                                    {"ISOSpeedRatings", Value(foundation::Array{Value(100)})},
                                    {"LensModel", Value("front camera 2.7mm f/2.2")},
                                    {"DateTimeOriginal", Value("2026:12:18 10:00:00")},
                                    {"FocalLenIn35mmFilm", Value(32)},
                                    {"NoSuchTag", Value("left out")}})},
        {"{TIFF}", Value(Dictionary{{"Make", Value("Kavori")}, {"Model", Value("Test Phone")}})},
        {"{GPS}", Value(Dictionary{{kCGImagePropertyGPSLatitude, Value(33.45)},
                                   {kCGImagePropertyGPSLatitudeRef, Value("S")},
                                   {kCGImagePropertyGPSLongitude, Value(70.66)},
                                   {kCGImagePropertyGPSLongitudeRef, Value("W")},
                                   {kCGImagePropertyGPSAltitude, Value(520)}})},
    };
    const auto out = rewrite(jpeg, &properties);
    ASSERT_TRUE(out);
    EXPECT_EQ(scanData(*out), scanData(jpeg));
    // scanData gives empty bytes when it finds no start of scan, and two empty results would
    // compare equal, so the check above means something only if this holds.
    ASSERT_FALSE(scanData(jpeg).empty());

    const Dictionary back = readBack(*out);
    EXPECT_EQ(back.at("Orientation"), Value(6));
    // Fractions are stored as a quotient of two integers, so they are compared with a tolerance;
    // whole numbers and text must match exactly.
    EXPECT_NEAR(number(back, "{Exif}", "ExposureTime"), 1.0 / 30, 1e-12);
    EXPECT_NEAR(number(back, "{Exif}", "FNumber"), 1.8, 1e-9);
    // The one-element array given for this tag comes back as a plain number.
    EXPECT_EQ(back.at("{Exif}").dictionary()->at("ISOSpeedRatings"), Value(100));
    EXPECT_EQ(back.at("{Exif}").dictionary()->at("LensModel"), Value("front camera 2.7mm f/2.2"));
    EXPECT_EQ(back.at("{Exif}").dictionary()->at("DateTimeOriginal"), Value("2026:12:18 10:00:00"));
    EXPECT_EQ(back.at("{Exif}").dictionary()->at("FocalLenIn35mmFilm"), Value(32));
    EXPECT_FALSE(back.at("{Exif}").dictionary()->contains("NoSuchTag"));
    EXPECT_EQ(back.at("{TIFF}").dictionary()->at("Make"), Value("Kavori"));
    // The hemisphere travels in the reference letter, so the southern latitude stays a positive
    // 33.45 beside "S".
    EXPECT_NEAR(number(back, "{GPS}", "Latitude"), 33.45, 1e-6);
    EXPECT_EQ(back.at("{GPS}").dictionary()->at("LatitudeRef"), Value("S"));
    EXPECT_NEAR(number(back, "{GPS}", "Longitude"), 70.66, 1e-6);
    EXPECT_EQ(back.at("{GPS}").dictionary()->at("LongitudeRef"), Value("W"));
    EXPECT_NEAR(number(back, "{GPS}", "Altitude"), 520, 1e-9);
    // No altitude reference was given and 520 is not negative, so none is written; a negative
    // altitude does produce one, as the below-sea-level test shows.
    EXPECT_FALSE(back.at("{GPS}").dictionary()->contains("AltitudeRef"));
}

TEST(CGImageDestination, WithoutTopLevelOrientationTheFileHasNone) {
    const auto jpeg = sampleJpeg(graphics::UIImageOrientation::right);  // carries orientation 6
    // Only the top-level key sets the orientation. The 6 inside the TIFF group is dropped while
    // its neighbour Make is kept, so a caller who wants a tag must pass it at the top level.
    const Dictionary properties{{"{TIFF}", Value(Dictionary{{"Orientation", Value(6)}, {"Make", Value("K")}})}};
    const auto out = rewrite(jpeg, &properties);
    ASSERT_TRUE(out);
    const Dictionary back = readBack(*out);
    EXPECT_FALSE(back.contains("Orientation"));
    EXPECT_FALSE(back.at("{TIFF}").dictionary()->contains("Orientation"));
    EXPECT_EQ(JPEGCodec::decode(*out)->imageOrientation(), graphics::UIImageOrientation::up);
}

TEST(CGImageDestination, EmptyGpsAndBelowSeaLevel) {
    const Dictionary emptyGps{{"{GPS}", Value(Dictionary{})}};
    const auto out = rewrite(sampleJpeg(), &emptyGps);
    ASSERT_TRUE(out);
    EXPECT_FALSE(readBack(*out).contains("{GPS}"));

    // The altitude is stored without a sign: -430.5 becomes 430.5 with a reference of 1, which
    // means below sea level. Code that reads only Altitude loses the sign.
    const Dictionary deadSea{{"{GPS}", Value(Dictionary{{"Altitude", Value(-430.5)}})}};
    const Dictionary back = readBack(*rewrite(sampleJpeg(), &deadSea));
    EXPECT_NEAR(number(back, "{GPS}", "Altitude"), 430.5, 1e-9);
    EXPECT_EQ(back.at("{GPS}").dictionary()->at("AltitudeRef"), Value(1));
}

TEST(CGImageDestination, NumbersNoTagCanHoldAreLeftOut) {
    // Integer tags take whole numbers a 64-bit integer holds; anything else (too large,
    // an infinity) is dropped before any conversion, which would be out of range.
    const Dictionary properties{{"{Exif}", Value(Dictionary{{"ISOSpeedRatings", Value(1e30)},
                                                            {"FocalLenIn35mmFilm", Value(INFINITY)},
                                                            {"PixelXDimension", Value(-INFINITY)},
                                                            {"ExposureProgram", Value(2)}})}};
    const auto out = rewrite(sampleJpeg(), &properties);
    ASSERT_TRUE(out);
    const Dictionary exif = *readBack(*out).at("{Exif}").dictionary();
    // Comparing the whole group shows that the three unusable values are gone and also that no
    // other tag was added.
    EXPECT_EQ(exif, (Dictionary{{"ExposureProgram", Value(2)}}));
}

// The EXIF segments of a JPEG: APP1 segments that start with "Exif\0\0".
std::vector<foundation::Bytes> exifSegments(const foundation::Bytes& jpeg) {
    std::vector<foundation::Bytes> segments;
    // Stops at the start-of-scan marker, because the compressed data after it is not divided into
    // segments with lengths.
    for (std::size_t i = 2; i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;) {
        const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
        // The name begins at i + 4, after the marker and the length; APP1 can hold other kinds of
        // data, so the marker alone does not identify EXIF.
        if (jpeg[i + 1] == 0xE1 && std::equal(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                              jpeg.begin() + static_cast<std::ptrdiff_t>(i + 8), "Exif")) {
            // The copy runs from the marker to i + 2 + length, so it is a complete segment that
            // can be inserted into another JPEG unchanged.
            segments.emplace_back(jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        }
        i += 2 + length;
    }
    return segments;
}

// Every EXIF segment of the source is replaced, so a second one cannot carry the
// source's old position, camera and orientation into the saved file.
TEST(CGImageDestination, EveryExifSegmentOfTheSourceIsReplaced) {
    const Dictionary old{{"Orientation", Value(8)},
                         {"{TIFF}", Value(Dictionary{{"Make", Value("OldMake")}, {"Model", Value("OldModel")}})},
                         {"{GPS}", Value(Dictionary{{"Latitude", Value(48.85)}, {"LatitudeRef", Value("N")}})}};
    // Produces a genuine segment holding the old values by saving them through the destination
    // itself, rather than building its bytes by hand.
    const auto withOld = rewrite(sampleJpeg(graphics::UIImageOrientation::up), &old);
    ASSERT_TRUE(withOld);
    const auto oldSegments = exifSegments(*withOld);
    ASSERT_EQ(oldSegments.size(), 1u);

    // A source with two EXIF segments: its own, then the old one.
    foundation::Bytes source = sampleJpeg(graphics::UIImageOrientation::right);
    const auto own = exifSegments(source);
    ASSERT_EQ(own.size(), 1u);
    // The search gives the start of the source's own segment; adding its size gives the position
    // right behind it, where a new marker may stand without splitting a segment.
    const auto afterOwn = std::search(source.begin(), source.end(), own[0].begin(), own[0].end()) +
                          static_cast<std::ptrdiff_t>(own[0].size());
    source.insert(afterOwn, oldSegments[0].begin(), oldSegments[0].end());
    ASSERT_EQ(exifSegments(source).size(), 2u);

    // Gives nothing but Make, so a Model, position or orientation in the result could only have
    // come from one of the source's two segments.
    const Dictionary given{{"{TIFF}", Value(Dictionary{{"Make", Value("K")}})}};
    const auto out = rewrite(source, &given);
    ASSERT_TRUE(out);
    EXPECT_EQ(exifSegments(*out).size(), 1u);
    const Dictionary back = readBack(*out);
    EXPECT_EQ(back.at("{TIFF}").dictionary()->at("Make"), Value("K"));
    EXPECT_FALSE(back.at("{TIFF}").dictionary()->contains("Model"));
    EXPECT_FALSE(back.contains("{GPS}"));
    EXPECT_FALSE(back.contains("Orientation"));
    EXPECT_EQ(JPEGCodec::decode(*out)->imageOrientation(), graphics::UIImageOrientation::up);
    EXPECT_EQ(scanData(*out), scanData(source));
}

TEST(CGImageDestination, MalformedSegmentsBeforeTheImageDataAreRefused) {
    const Dictionary given{{"{TIFF}", Value(Dictionary{{"Make", Value("K")}})}};
    foundation::Bytes truncated = sampleJpeg();
    truncated.resize(5);  // a segment whose length runs past the end
    foundation::Bytes garbage = sampleJpeg();
    garbage[2] = 0x00;  // no marker where a segment must start
    // Properties are passed so that the metadata has to be rewritten; with null the bytes would
    // only be copied.
    for (const auto& jpeg : {truncated, garbage}) EXPECT_FALSE(rewrite(jpeg, &given));
}

// A number within a hair of an exact fraction is written as a rational: its fraction
// expansion must stay inside signed 64-bit arithmetic.
TEST(CGImageDestination, RationalsCloseToAnExactFractionAreWritten) {
    // The first value is 344699 + 485/512 and the last is 1/2097152, both exact fractions.
    // 2147483646.5 is 4294967293/2, whose numerator just fits the unsigned 32 bits of an EXIF
    // rational.
    for (const double exposure : {344699.947265625, 1.0 / 3, 2147483646.5, 0.000000476837158203125}) {
        const Dictionary properties{{"{Exif}", Value(Dictionary{{"ExposureTime", Value(exposure)}})}};
        const auto out = rewrite(sampleJpeg(), &properties);
        ASSERT_TRUE(out) << exposure;
        const double back = number(readBack(*out), "{Exif}", "ExposureTime");
        // The tolerance is a millionth of the value but at least 1e-6: 344699.947265625 may be off
        // by about 0.34.
        EXPECT_NEAR(back, exposure, std::max(1e-6, exposure * 1e-6)) << exposure;
    }
}

TEST(CGImageDestination, WithoutPropertiesTheBytesAreCopied) {
    const auto jpeg = sampleJpeg();
    // An empty optional does not equal the bytes, so a failed save fails here too.
    EXPECT_EQ(rewrite(jpeg, nullptr), jpeg);
}

TEST(CGImageDestination, RefusesWhatItCannotWrite) {
    EXPECT_FALSE(CGImageDestination::createWithData("public.png", 1));
    EXPECT_FALSE(CGImageDestination::createWithData(kUTTypeJPEG, 2));
    auto nothingAdded = CGImageDestination::createWithData(kUTTypeJPEG, 1);
    EXPECT_FALSE(nothingAdded->finalize());
    // Bytes of an unknown format still give a source object, and adding from it reports nothing;
    // the failure appears only at finalize, so callers must check that result.
    auto text = CGImageSource::createWithData({'x', 'y', 'z', 'w'});
    auto destination = CGImageDestination::createWithData(kUTTypeJPEG, 1);
    destination->addImageFromSource(*text, 0, nullptr);
    EXPECT_FALSE(destination->finalize());
}

TEST(CGImageDestination, FilesAreOwnerOnlyAndFailedWritesLeaveNothing) {
    kavori::testing::TempDir dir;
    const auto path = dir.path() / "out.jpg";
    {
        // The path already holds a file readable by everyone, so the 0600 below shows that saving
        // does not keep the old mode. The temporary stream closes at the end of its statement,
        // before the mode is changed.
        std::ofstream(path) << "old";
        ::chmod(path.c_str(), 0644);
    }
    auto source = CGImageSource::createWithData(sampleJpeg());
    auto destination = CGImageDestination::createWithURL(path, kUTTypeJPEG, 1);
    const Dictionary properties{{"Orientation", Value(1)}};
    destination->addImageFromSource(*source, 0, &properties);
    ASSERT_TRUE(destination->finalize());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The size on disk must match the finalized data, so no part of the earlier content remains
    // and nothing is cut short.
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), destination->data().size());

    // The parent folder does not exist, so the write has to fail; finalize must say so and leave
    // no file at the path.
    const auto missing = dir.path() / "no-such-folder" / "out.jpg";
    auto failing = CGImageDestination::createWithURL(missing, kUTTypeJPEG, 1);
    failing->addImageFromSource(*source, 0, nullptr);
    EXPECT_FALSE(failing->finalize());
    EXPECT_FALSE(std::filesystem::exists(missing));
}
