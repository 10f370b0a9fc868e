/*
 * Exercises the SDK's entry points: initialize() and the URLs that follow from it, error building,
 * raw-value conversion, text lookup, version symbols and the framework bundle. Much of this goes
 * through process-wide state, KavoriConstants::shared() and the main bundle, which tests change
 * and don't put back. The check of the uninitialized state must therefore run before a test that
 * calls initialize(), while the others first set up what they need. Tables hold the cases where
 * one rule covers many values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "Core/GlobalMethods.h"
#include "Core/KavoriConstants.h"
#include "Core/KavoriParams.h"
#include "Core/KavoriSDK.h"
#include "Core/KavoriSDKVersion.h"
#include "foundation/Bundle.h"
#include "support/TempDir.h"

using kavori::GlobalMethods;
using kavori::KavoriConstants;
using kavori::KavoriParams;
using kavori::KavoriSDK;

namespace {

// Each service gets its own host, so a URL built from the wrong one can't match by chance.
const KavoriConstants::ServiceEndpoints kEndpoints{"https://ap-face.test", "https://ap-docs.test", "https://in-face.test"};

// The state before any initialize() is only observable in a process that has not
// called it yet; this binary keeps that test first and in its own suite.
TEST(BeforeInitializeTest, DefaultsAreAsiaPacificAndEmptyCredentials) {
    // ASSERT ends the test here if initialize() has already run; the default values below would
    // then prove nothing.
    ASSERT_FALSE(KavoriSDK::isInitialized());
    KavoriConstants& c = KavoriConstants::shared();
    c.setServiceEndpoints(kEndpoints);
    EXPECT_EQ(c.appId, "");
    EXPECT_EQ(c.appKey, "");
    EXPECT_EQ(c.region, KavoriParams::Region::asiaPacific);
    EXPECT_EQ(c.product, KavoriParams::Product::product0);
    EXPECT_EQ(c.getVerifyPairURL(), "https://ap-docs.test/v1/photo/verifyPair");
}

// One raw region and the three URLs expected after initializing with it.
struct UrlRow {
    std::int64_t region;
    const char* liveness;
    const char* crops;
    const char* verifyPair;
};

// GoogleTest calls this to print the parameter; without it a failure would show the bytes of the
// row.
void PrintTo(const UrlRow& row, std::ostream* os) { *os << "region " << row.region; }

class ServiceUrlTest : public ::testing::TestWithParam<UrlRow> {};

// Region 0 sends liveness calls and pair verification to two hosts; the other values use a single
// host for both. The flag of getLivenessURL switches between the plain and the crops path.
TEST_P(ServiceUrlTest, RegionZeroIsAsiaPacificEveryOtherValueIsIndia) {
    // Repeated here so that a case also passes when run alone through a test filter.
    KavoriConstants::shared().setServiceEndpoints(kEndpoints);
    KavoriSDK::initialize("id", "key", GetParam().region, 0);
    const KavoriConstants& c = KavoriConstants::shared();
    EXPECT_EQ(c.getLivenessURL(false), GetParam().liveness);
    EXPECT_EQ(c.getLivenessURL(true), GetParam().crops);
    EXPECT_EQ(c.getVerifyPairURL(), GetParam().verifyPair);
}

// GoogleTest names allow no minus sign, so a negative raw is mapped to 100 minus its value: -1
// becomes raw101, while 7 stays raw7.
INSTANTIATE_TEST_SUITE_P(
    Regions, ServiceUrlTest,
    ::testing::Values(
        UrlRow{0, "https://ap-face.test/v1/photo/liveness", "https://ap-face.test/v1/photo/livenessCrops",
               "https://ap-docs.test/v1/photo/verifyPair"},
        UrlRow{1, "https://in-face.test/v1/photo/liveness", "https://in-face.test/v1/photo/livenessCrops",
               "https://in-face.test/v1/photo/verifyPair"},
        UrlRow{2, "https://in-face.test/v1/photo/liveness", "https://in-face.test/v1/photo/livenessCrops",
               "https://in-face.test/v1/photo/verifyPair"},
        UrlRow{7, "https://in-face.test/v1/photo/liveness", "https://in-face.test/v1/photo/livenessCrops",
               "https://in-face.test/v1/photo/verifyPair"},
        UrlRow{-1, "https://in-face.test/v1/photo/liveness", "https://in-face.test/v1/photo/livenessCrops",
               "https://in-face.test/v1/photo/verifyPair"}),
    [](const auto& info) { return "raw" + std::to_string(info.param.region < 0 ? 100 - info.param.region : info.param.region); });

TEST(InitializeTest, SecondCallReplacesAllFourValuesAndRawIntegersAreUnchecked) {
    // Differs from the second call in all four values, so one left over from here would show up
    // below.
    KavoriSDK::initialize("first", "k1", KavoriParams::Region::india, KavoriParams::Product::product1);
    // The empty key must replace k1 rather than be taken as absent, and the integer 9 must come
    // back unchanged.
    KavoriSDK::initialize("second", "", 0, 9);
    const KavoriConstants& c = KavoriConstants::shared();
    EXPECT_TRUE(KavoriSDK::isInitialized());
    EXPECT_EQ(c.appId, "second");
    EXPECT_EQ(c.appKey, "");
    EXPECT_EQ(c.region, KavoriParams::Region::asiaPacific);
    EXPECT_EQ(KavoriParams::rawValue(c.product), 9);
    EXPECT_EQ(KavoriSDK::StoryBoardName(), "Preview");
}

TEST(ErrorBuilderTest, EmptyMessageTakesTheDefaultAndAGivenOneIsKept) {
    const auto e6 = GlobalMethods::shared().getNSError("", KavoriParams::Error::sdkNotInitialized);
    EXPECT_EQ(e6.domain, "KavoriSDK");
    EXPECT_EQ(e6.code, 6);
    EXPECT_EQ(e6.localizedDescription(), "SDK not initialized properly. Did you call KavoriSDK.initialize()?");
    EXPECT_EQ(e6.userInfo.size(), 1u) << "nothing but the description is attached";

    const auto e300 = GlobalMethods::shared().getNSError("Face could not be detected", KavoriParams::Error::faceNotFound);
    EXPECT_EQ(e300.code, 300);
    EXPECT_EQ(e300.localizedDescription(), "Face could not be detected");
    // Two spaces are not empty, so they are kept and the default isn't used.
    EXPECT_EQ(GlobalMethods::shared().getNSError("  ", KavoriParams::Error::unknownError).localizedDescription(), "  ");
}

TEST(ErrorBuilderTest, EveryCodeHasItsDefaultMessage) {
    // Texts are compared exactly, so a change of wording in the SDK must be made here too. The
    // text for sdkNotInitialized is covered in the test above.
    const std::pair<KavoriParams::Error, const char*> rows[] = {
        {KavoriParams::Error::unknownError, "Unknow error has occured"},
        {KavoriParams::Error::userCancelled, "Operation cancelled by user"},
        {KavoriParams::Error::cameraPermissionDenied, "User denied camera permission"},
        {KavoriParams::Error::cameraSetupFailed, "Error setting up camera"},
        {KavoriParams::Error::networkError, "Network Error. Internet is either non-existent or very patchy"},
        {KavoriParams::Error::authenticationFailed,
         "Request cannot be authenticated/authorized. Are you sure you have initialized the SDK with proper values"},
        {KavoriParams::Error::serverError, "Server returned with non 200 error"},
        {KavoriParams::Error::gestureFaceMismatch, "One or more faces in gestures don't match the selfie taken."},
        {KavoriParams::Error::serverFaceNotDetected, "Face could not be detected in the image by the server"},
        {KavoriParams::Error::faceNotFound, "Face is not found in the frame"},
    };
    for (const auto& [error, message] : rows) {
        EXPECT_EQ(GlobalMethods::shared().getNSError("", error).localizedDescription(), message);
    }
}

// Raw construction of every enumeration, and getError, as one table: raw value and
// whether each enumeration accepts it.
TEST(RawValueTest, EachEnumerationAcceptsExactlyItsRaws) {
    struct Row {
        std::int64_t raw;
        bool documentType, region, product, livenessMode, error;
    };
    // The rows mix accepted raws with near misses: 2 is a document type, region, liveness mode and
    // error but not a product, while 105 and 203 lie outside all five.
    const Row rows[] = {
        {-1, false, false, false, false, false}, {0, true, true, true, true, false},
        {1, true, true, true, true, false},      {2, true, true, false, true, true},
        {3, true, false, false, false, true},    {4, false, false, false, false, true},
        {6, false, false, false, false, true},   {7, false, false, false, false, false},
        {102, false, false, false, false, true}, {104, false, false, false, false, true},
        {105, false, false, false, false, false}, {201, false, false, false, false, true},
        {203, false, false, false, false, false}, {300, false, false, false, false, true},
    };
    for (const Row& r : rows) {
        // Adds the raw value to a failure message, as the expectations alone don't tell which row
        // failed.
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(KavoriParams::fromRawValue<KavoriParams::DocumentType>(r.raw).has_value(), r.documentType);
        EXPECT_EQ(KavoriParams::fromRawValue<KavoriParams::Region>(r.raw).has_value(), r.region);
        EXPECT_EQ(KavoriParams::fromRawValue<KavoriParams::Product>(r.raw).has_value(), r.product);
        EXPECT_EQ(KavoriParams::fromRawValue<KavoriParams::LivenessMode>(r.raw).has_value(), r.livenessMode);
        EXPECT_EQ(KavoriParams::getError(r.raw).has_value(), r.error);
    }
    EXPECT_EQ(KavoriParams::getError(104), KavoriParams::Error::serverError);
    EXPECT_EQ(KavoriParams::getError(300), KavoriParams::Error::faceNotFound);
    EXPECT_EQ(KavoriParams::fromRawValue<KavoriParams::DocumentType>(2), KavoriParams::DocumentType::passport);
}

TEST(TextLookupTest, HostTableOverridesAndMissingKeysShowTheDefault) {
    kavori::testing::TempDir host;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // bundle is pointed at its directory.
    std::ofstream(host.path() / "Localizable.strings") << "\"docCaptureTitle\" = \"Tu documento\";\n";
    foundation::Bundle::setMain(host.path());
    EXPECT_EQ(GlobalMethods::shared().getLocalizedString("docCaptureTitle", "Document Capture"), "Tu documento");
    EXPECT_EQ(GlobalMethods::shared().getLocalizedString("faceCaptureTitle", "Selfie Capture"), "Selfie Capture");
    EXPECT_EQ(GlobalMethods::shared().getLocalizedString("faceCaptureTitle", ""), "") << "the default, not the key";

    kavori::testing::TempDir empty;
    // Switching to a directory without a table must drop the earlier override; a text kept from
    // the first host would fail here.
    foundation::Bundle::setMain(empty.path());
    EXPECT_EQ(GlobalMethods::shared().getLocalizedString("docCaptureTitle", "Document Capture"), "Document Capture");
}

TEST(VersionSymbolsTest, HaveTheirExactValues) {
    // EXPECT_STREQ takes const char*, hence the cast, and compares up to the terminating zero.
    EXPECT_STREQ(reinterpret_cast<const char*>(KavoriSDKVersionString), "@(#)PROGRAM:KavoriSDK  PROJECT:KavoriSDK-1\n");
    EXPECT_EQ(KavoriSDKVersionNumber, 1.0);
}

TEST(FrameworkBundleTest, HoldsTheSdkInfoValues) {
    auto bundle = KavoriSDK::frameworkBundle();
    const foundation::Value* version = bundle->infoValue("CFBundleShortVersionString");
    // Stops before the dereference below, which a missing key would make invalid.
    ASSERT_NE(version, nullptr) << bundle->bundlePath();
    EXPECT_EQ(*version->string(), "1.0");
}

}  // namespace
