/*
 * Checks two cooperating parts: saving image bytes to a file in the documents directory, and
 * turning the device position into a GPS dictionary. A save without metadata passes the bytes
 * straight through, while a save with metadata must read them as an image, drop the orientation
 * and take its GPS entry from the location manager. The permission and the last known position are
 * set through static setters and outlive a test, so they must be set before the call under test.
 * Failures show up as an empty path, so the tests check the path before they open the file.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "Core/GlobalMethods.h"
#include "Core/LMLocationManager.h"
#include "imageio/CGImageSource.h"
#include "imageio/JPEGCodec.h"
#include "location/CLLocationManager.h"
#include "support/DocumentsGuard.h"
#include "support/ImageFiles.h"
#include "support/TempDir.h"

using foundation::Dictionary;
using foundation::Value;
using kavori::GlobalMethods;
using kavori::LMLocationManager;
using location::CLAuthorizationStatus;
using location::CLLocation;
using location::CLLocationManager;

namespace {

using kavori::testing::readFile;

// The matrix has 48 rows and 64 columns, so the picture is 64 wide and 48 high. It is encoded with
// the orientation "right", which lets a test tell whether saving removed the rotation.
foundation::Bytes cameraJpeg() {
    cv::Mat m(48, 64, CV_8UC4, cv::Scalar(40, 90, 160, 255));
    return *imageio::JPEGCodec::encode(*graphics::UIImage::make(m, 1, graphics::UIImageOrientation::right), 0.9);
}

// Reads the wall clock since the epoch, not a steady clock, because the result is compared with
// the number in a saved file's name.
std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads the properties back from the file on disk, so it sees what was really written. Both
// results are dereferenced unchecked: call it only after the path was found non-empty and the file
// is an image.
Dictionary propertiesOf(const std::string& path) {
    return *imageio::CGImageSource::createWithData(readFile(path))->copyPropertiesAtIndex(0);
}

class ImageSaverTest : public ::testing::Test {
protected:
    // The two setters change static state shared by the whole process, so without this reset a
    // test could see the permission or position left by an earlier one.
    void SetUp() override {
        documentsInUse.emplace(documents.path());
        CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus::notDetermined);
        CLLocationManager::setLastKnownLocation(std::nullopt);
    }

    // Counts the direct entries of the directory whatever they are called, so a leftover temporary
    // file would be counted too.
    std::size_t filesInDocuments() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(documents.path()),
                                                      std::filesystem::directory_iterator()));
    }

    // Declared before the guard on purpose of lifetime: members are destroyed in reverse order, so
    // the guard goes first, while the directory object still exists.
    kavori::testing::TempDir documents;
    std::optional<kavori::testing::DocumentsGuard> documentsInUse;
    // The orientation and the position 1.0 N are values that must not survive a save, while the
    // Exif entry must. Finding 1.0 in a saved file would mean that the caller's GPS data leaked
    // through.
    const Dictionary metadata{
        {"Orientation", Value(6)},
        {"{Exif}", Value(Dictionary{{"FNumber", Value(2.2)}, {"LensModel", Value("front camera")}})},
        {"{GPS}", Value(Dictionary{{"Latitude", Value(1.0)}, {"LatitudeRef", Value("N")}})},
    };
};

}  // namespace

TEST_F(ImageSaverTest, WithoutMetadataTheBytesAreWrittenAsTheyAreOwnerOnly) {
    const foundation::Bytes bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // The two clock readings bracket the save, so the number in the file name must lie between
    // them, both ends included.
    const std::int64_t before = nowMilliseconds();
    const std::string path = GlobalMethods::shared().saveImage(bytes, std::nullopt);
    const std::int64_t after = nowMilliseconds();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), documents.path());
    std::smatch match;
    const std::string name = std::filesystem::path(path).filename().string();
    // The pattern refuses a leading zero and captures the digits alone, so the conversion below
    // gets a plain decimal number.
    ASSERT_TRUE(std::regex_match(name, match, std::regex("LM([1-9][0-9]*)\\.jpg")));
    const std::int64_t stamp = std::stoll(match[1]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(readFile(path), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask strips the file type bits from the mode and leaves the permissions: read and write
    // for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ImageSaverTest, WithMetadataOrientationGoesAndGpsComesFromTheLocationManager) {
    CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus::authorizedWhenInUse);
    CLLocationManager::setLastKnownLocation(CLLocation{{-33.45, -70.66}, 520});
    const std::string path = GlobalMethods::shared().saveImage(cameraJpeg(), metadata);
    ASSERT_FALSE(path.empty());
    const Dictionary written = propertiesOf(path);
    EXPECT_FALSE(written.contains("Orientation"));
    // The source was encoded as "right", so reading "up" here shows that the old orientation is
    // gone for a decoder as well, not just from the property dictionary.
    EXPECT_EQ(imageio::JPEGCodec::decode(readFile(path))->imageOrientation(), graphics::UIImageOrientation::up);
    EXPECT_EQ(written.at("{Exif}").dictionary()->at("LensModel"), Value("front camera"));
    const Dictionary& gps = *written.at("{GPS}").dictionary();
    // The sign moves into the reference letter: -33.45 becomes 33.45 with S, and -70.66 becomes
    // 70.66 with W. The tolerance leaves room for rounding when the file stores the number.
    EXPECT_NEAR(*gps.at("Latitude").number(), 33.45, 1e-6);
    EXPECT_EQ(gps.at("LatitudeRef"), Value("S"));
    EXPECT_NEAR(*gps.at("Longitude").number(), 70.66, 1e-6);
    EXPECT_EQ(gps.at("LongitudeRef"), Value("W"));
    EXPECT_NEAR(*gps.at("Altitude").number(), 520, 1e-9);
    EXPECT_EQ(gps.size(), 5u);  // the caller's GPS data is replaced, nothing else is added
}

TEST_F(ImageSaverTest, WithoutPermissionTheGpsEntryIsEmpty) {
    // A position is known here, so only the denied permission can be the reason for the absent GPS
    // block.
    CLLocationManager::setLastKnownLocation(CLLocation{{-33.45, -70.66}, 520});
    CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus::denied);
    const std::string path = GlobalMethods::shared().saveImage(cameraJpeg(), metadata);
    ASSERT_FALSE(path.empty());
    const Dictionary written = propertiesOf(path);
    EXPECT_FALSE(written.contains("{GPS}"));  // an empty GPS dictionary writes no GPS block
    EXPECT_TRUE(written.contains("{Exif}"));
}

TEST_F(ImageSaverTest, NonImageBytesWithMetadataGiveTheEmptyTextAndNoFile) {
    // The first input is just a GIF signature with no picture behind it, the second has no bytes
    // at all. With metadata both must be refused before anything reaches the directory.
    EXPECT_EQ(GlobalMethods::shared().saveImage({'G', 'I', 'F', '8', '9', 'a'}, metadata), "");
    EXPECT_EQ(GlobalMethods::shared().saveImage({}, metadata), "");
    EXPECT_EQ(filesInDocuments(), 0u);
}

TEST_F(ImageSaverTest, AFailedWriteIsTheEmptyTextNotAPath) {
    const auto blocker = documents.path() / "a-file";
    std::ofstream(blocker) << "x";
    // A directory cannot exist below a regular file, so a save into this path has to fail. Both
    // the plain path and the metadata path are tried.
    const kavori::testing::DocumentsGuard blocked(blocker / "Documents");
    EXPECT_EQ(GlobalMethods::shared().saveImage({1, 2, 3}, std::nullopt), "");
    EXPECT_EQ(GlobalMethods::shared().saveImage(cameraJpeg(), metadata), "");
}

TEST_F(ImageSaverTest, ConcurrentSavesInTheSameMillisecondNeverReplaceEachOther) {
    constexpr int kThreads = 8, kSaves = 40;
    std::vector<std::future<std::vector<std::pair<std::string, foundation::Bytes>>>> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.push_back(std::async(std::launch::async, [t] {
            std::vector<std::pair<std::string, foundation::Bytes>> saved;
            for (int i = 0; i < kSaves; ++i) {
                // Thread and round number make the content unique, so a file overwritten by
                // another save is recognised by its bytes.
                const foundation::Bytes bytes{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i), 0xAB};
                saved.emplace_back(GlobalMethods::shared().saveImage(bytes, std::nullopt), bytes);
            }
            return saved;
        }));
    }
    std::set<std::string> paths;
    for (auto& worker : workers) {
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a saving thread hung";
        for (const auto& [path, bytes] : worker.get()) {
            ASSERT_FALSE(path.empty());
            EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(), std::regex("LM[0-9]+\\.jpg")));
            EXPECT_EQ(readFile(path), bytes) << path;
            paths.insert(path);
        }
    }
    // 8 threads times 40 saves must give 320 different paths. Equal numbers of paths and directory
    // entries also show that no extra file was left behind.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kThreads * kSaves));
    EXPECT_EQ(filesInDocuments(), paths.size());
}

struct GpsRow {
    const char* name;
    CLAuthorizationStatus status;
    std::optional<CLLocation> location;
    Dictionary expected;
};

class GpsDictionaryTest : public ::testing::TestWithParam<GpsRow> {};

// Each row sets both the permission and the position, so the rows do not depend on the order in
// which they run.
TEST_P(GpsDictionaryTest, FollowsPermissionAndPosition) {
    CLLocationManager::setAuthorizationStatus(GetParam().status);
    CLLocationManager::setLastKnownLocation(GetParam().location);
    EXPECT_EQ(LMLocationManager::shared().getGPSDictionary(), GetParam().expected);
}

// Zero degrees counts as N and E, and a zero altitude is still reported. The three refused
// permissions come with a valid position, so the empty dictionary can only come from the status;
// the last row has permission but no position.
INSTANTIATE_TEST_SUITE_P(
    Table, GpsDictionaryTest,
    ::testing::Values(
        GpsRow{"southWestWhenInUse", CLAuthorizationStatus::authorizedWhenInUse, CLLocation{{-33.45, -70.66}, 520},
               {{"Latitude", Value(33.45)}, {"LatitudeRef", Value("S")}, {"Longitude", Value(70.66)},
                {"LongitudeRef", Value("W")}, {"Altitude", Value(520.0)}}},
        GpsRow{"zeroIsNorthEastAlways", CLAuthorizationStatus::authorizedAlways, CLLocation{{0, 0}, 0},
               {{"Latitude", Value(0.0)}, {"LatitudeRef", Value("N")}, {"Longitude", Value(0.0)},
                {"LongitudeRef", Value("E")}, {"Altitude", Value(0.0)}}},
        GpsRow{"notDetermined", CLAuthorizationStatus::notDetermined, CLLocation{{1, 2}, 3}, {}},
        GpsRow{"restricted", CLAuthorizationStatus::restricted, CLLocation{{1, 2}, 3}, {}},
        GpsRow{"denied", CLAuthorizationStatus::denied, CLLocation{{1, 2}, 3}, {}},
        GpsRow{"noPositionKnown", CLAuthorizationStatus::authorizedWhenInUse, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps gtest from printing the rows' bytes.
void PrintTo(const GpsRow& row, std::ostream* os) { *os << row.name; }
