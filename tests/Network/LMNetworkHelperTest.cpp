// The three service calls: their fields, files and headers on the wire, and the
// success check of each reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "Network/LMNetworkHelper.h"
#include "Network/ServiceFixture.h"
#include "foundation/DateFormatter.h"
#include "imageio/JPEGCodec.h"

namespace {

using foundation::Dictionary;
using foundation::Value;
using kavori::LMNetworkHelper;
using kavori::testing::faceJpeg;
using kavori::testing::Outcome;
using kavori::testing::recordInto;
using Service = verification::VerificationService;

// Starts each test initialised, so that calls get past the check that otherwise ends them with
// error 6, and offers pictures that can be told apart on the wire.
class LMNetworkHelperTest : public kavori::testing::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        initialize();
    }

    // Each picture carries its own marker, so a test can prove which one went out under which part
    // name: 0x01 is expected as "image", and 0x02 to 0x04 as "image1" to "image3". The faceCrop
    // entry, 0x05, must not appear in the liveness upload.
    static Dictionary images() {
        return {{"fullImageData", faceJpeg(0x01)},
                {"imageData1", faceJpeg(0x02)},
                {"imageData2", faceJpeg(0x03)},
                {"imageData3", faceJpeg(0x04)},
                {"faceCrop", faceJpeg(0x05)}};
    }

    // Turns bytes into the string type of a part's content without changing any, zero bytes
    // included, so the two compare directly.
    static std::string text(const foundation::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    // The flag selects the endpoint: false gives /v1/photo/liveness, true gives
    // /v1/photo/livenessCrops.
    std::string livenessURL(bool crops) const { return kavori::KavoriConstants::shared().getLivenessURL(crops); }
};

struct FieldRow {
    const char* name;
    bool isBackCamera;
    // No value and an empty text are different cases: the first adds no clientId field, the second
    // sends one with empty content.
    std::optional<std::string> clientId;
    std::optional<Dictionary> parameters;
    // Compared as a whole map, so a field too many fails a row just as a missing one does.
    std::map<std::string, std::string> expected;  // every text field sent
};

// In the fourth row the host passes clientId "host" and isBackCamera "yes", but the call's own
// arguments win and "client-7" and "no" go out. Its channel passes through, and the number 2 is
// sent as the text "2". The last row shows that the host's clientId is replaced only when the call
// has one.
TEST_F(LMNetworkHelperTest, LivenessFieldsFollowTheirRules) {
    const FieldRow rows[] = {
        {"back camera, nothing else", true, std::nullopt, std::nullopt, {{"isBackCamera", "yes"}}},
        {"front camera with a client id", false, "client-7", std::nullopt, {{"isBackCamera", "no"}, {"clientId", "client-7"}}},
        {"an empty client id is still sent", false, "", std::nullopt, {{"isBackCamera", "no"}, {"clientId", ""}}},
        {"the framework's values win", false, "client-7",
         Dictionary{{"clientId", "host"}, {"isBackCamera", "yes"}, {"channel", "web"}, {"attempt", 2}},
         {{"isBackCamera", "no"}, {"clientId", "client-7"}, {"channel", "web"}, {"attempt", "2"}}},
        {"without a client id the host's goes out", true, std::nullopt, Dictionary{{"clientId", "host"}},
         {{"isBackCamera", "yes"}, {"clientId", "host"}}},
    };
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one service whose request list keeps growing. Counting first shows that
        // this row sent exactly one upload, and that back() is that upload.
        const std::size_t before = service.requestCount("/v1/photo/liveness");
        auto outcome = std::make_shared<Outcome>();
        LMNetworkHelper::shared().makeLivenessCall(livenessURL(false), images(), row.clientId, row.parameters,
                                                   std::nullopt, row.isBackCamera, recordInto(outcome));
        await(outcome);
        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
        const auto requests = service.requests("/v1/photo/liveness");
        ASSERT_EQ(requests.size(), before + 1);
        const auto& r = requests.back();
        EXPECT_EQ(r.path, "/v1/photo/liveness");
        std::map<std::string, std::string> fields;
        // A vector keeps repeats, so a second file part fails the comparison even if it has the
        // same name.
        std::vector<std::string> files;
        for (const auto& part : r.parts) {
            if (part.fileName) {
                files.push_back(part.name);
            } else {
                fields[part.name] = part.content;
            }
        }
        EXPECT_EQ(fields, row.expected);
        EXPECT_EQ(files, std::vector<std::string>{"image"});
        EXPECT_EQ(r.part("image")->content, text(faceJpeg(0x01)));
    }
    // Checked after the five uploads, so a temporary file left behind by any of them shows here.
    EXPECT_TRUE(tempFolderEmpty());
}

// X-Session passes through, while the forged appKey gives way to the key given at initialisation.
// The host's Content-type differs from the usual spelling in case and still must not win: without
// the multipart boundary the body could not be split into parts.
TEST_F(LMNetworkHelperTest, HostHeadersGoOutExceptTheFixedOnes) {
    auto outcome = std::make_shared<Outcome>();
    LMNetworkHelper::shared().makeLivenessCall(
        livenessURL(false), images(), std::nullopt, std::nullopt,
        kavori::LMNetworkRequests::Headers{{"X-Session", "s-1"}, {"appKey", "forged"}, {"Content-type", "text/plain"}},
        false, recordInto(outcome));
    await(outcome);
    const auto r = service.requests("/v1/photo/liveness").back();
    EXPECT_EQ(r.header("X-Session"), "s-1");
    EXPECT_EQ(r.header("appKey"), "sample-key");
    EXPECT_THAT(r.header("Content-Type").value_or(""), ::testing::StartsWith("multipart/form-data; boundary="));
}

// The dictionary does contain fullImageData, so the absent "image" part is the call's own choice
// and not a result of missing input.
TEST_F(LMNetworkHelperTest, LivenessCropsSendThreeImagesAndNoFullImage) {
    auto outcome = std::make_shared<Outcome>();
    LMNetworkHelper::shared().makeLivenessCropsCall(livenessURL(true), images(), "c", std::nullopt, std::nullopt, true,
                                                    recordInto(outcome));
    await(outcome);
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    const auto r = service.requests("/v1/photo/livenessCrops").back();
    EXPECT_EQ(r.part("image"), nullptr);
    EXPECT_EQ(r.part("image1")->content, text(faceJpeg(0x02)));
    EXPECT_EQ(r.part("image2")->content, text(faceJpeg(0x03)));
    EXPECT_EQ(r.part("image3")->content, text(faceJpeg(0x04)));
    EXPECT_EQ(r.part("isBackCamera")->content, "yes");
}

TEST_F(LMNetworkHelperTest, FaceMatchSendsTheDateHeaderItsFieldsAndBothImages) {
    // The date is read before the call and again after the reply. A run that crosses midnight may
    // carry either day, so both are accepted.
    foundation::DateFormatter formatter;
    formatter.setDateFormat("dd-MM-yyyy");
    const std::string today = formatter.string(std::chrono::system_clock::now());
    auto outcome = std::make_shared<Outcome>();
    LMNetworkHelper::shared().makeFaceMatchCall(faceJpeg(0x0A), faceJpeg(0x0B), recordInto(outcome));
    await(outcome);
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    EXPECT_EQ(outcome->result->at("match"), Value("yes"));

    const auto r = service.requests("/v1/photo/verifyPair").back();
    EXPECT_THAT(r.header("referenceId").value_or(""), ::testing::MatchesRegex("[0-9]{2}-[0-9]{2}-[0-9]{4}"));
    const std::string after = formatter.string(std::chrono::system_clock::now());
    EXPECT_TRUE(r.header("referenceId") == today || r.header("referenceId") == after);
    // Two text fields and two images; the count rules out a further part that the checks below
    // would not notice.
    ASSERT_EQ(r.parts.size(), 4u);
    EXPECT_EQ(r.part("type")->content, "id");
    EXPECT_EQ(r.part("dataLogging")->content, "yes");
    EXPECT_EQ(r.part("referenceId"), nullptr) << "the date travels as a header";
    EXPECT_EQ(r.part("image1")->content, text(faceJpeg(0x0A)));
    EXPECT_EQ(r.part("image2")->content, text(faceJpeg(0x0B)));
}

TEST_F(LMNetworkHelperTest, FaceMatchOfImagesSendsTheFirstAtFullQualityAndTheSecondAtNinetyPercent) {
    initialize();
    // Noise compresses very differently at the two qualities, so the sizes tell them apart.
    cv::Mat noise(120, 100, CV_8UC4);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    // Opaque, set on this thread: forEach's workers are invisible to the thread checker.
    cv::Mat alpha(noise.size(), CV_8UC1, cv::Scalar(255));
    // Channel 3 is alpha, which the random fill has overwritten too; writing 255 there makes the
    // whole image opaque again.
    cv::insertChannel(alpha, noise, 3);
    auto image = graphics::UIImage::make(noise);
    ASSERT_TRUE(image);
    auto outcome = std::make_shared<Outcome>();
    LMNetworkHelper::shared().makeFaceMatchCall(image, image, recordInto(outcome));
    EXPECT_EQ(outcome->calls, 0) << "the images are encoded off the calling thread, after the call returns";
    await(outcome);
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();

    const auto r = service.requests("/v1/photo/verifyPair").back();
    const std::string& first = r.part("image1")->content;
    const std::string& second = r.part("image2")->content;
    // The expected bytes come from the same codec at a known quality, so equality pins the quality
    // each image was sent at. The size comparison then shows that the two settings really give
    // different output for this picture.
    EXPECT_EQ(first, text(*imageio::JPEGCodec::encode(*image, 1.0)));
    EXPECT_EQ(second, text(*imageio::JPEGCodec::encode(*image, 0.9)));
    EXPECT_GT(first.size(), second.size());

    // A null image must end in an ordinary error through the completion; here only the second one
    // is missing.
    auto missing = std::make_shared<Outcome>();
    LMNetworkHelper::shared().makeFaceMatchCall(image, nullptr, recordInto(missing));
    await(missing);
    expectError(*missing, 2, "Unknow error has occured");
}

struct ReplyRow {
    const char* name;
    const char* path;
    std::optional<Service::Outcome> scripted;  // none: the stand-in's own answer
    // When false, one picture is replaced by 100 zero bytes, which the service answers as an image
    // without a face.
    bool sendFaces;
    std::int64_t code;  // 0: success
    const char* message;
};

// GoogleTest finds this through the row's namespace, so it must stay beside ReplyRow. It makes a
// failing case print its name instead of the raw bytes of the struct.
void PrintTo(const ReplyRow& row, std::ostream* out) {
    *out << row.name;
}

// Joins the fixture with the parameter interface, so that each row gets a fresh setup and the
// helpers above.
class ServiceReplyTest : public LMNetworkHelperTest, public ::testing::WithParamInterface<ReplyRow> {};

TEST_P(ServiceReplyTest, IsJudgedByTheCallsSuccessKey) {
    const ReplyRow& row = GetParam();
    // Must come before the call, or the service could answer the request before the scripted reply
    // is in place.
    if (row.scripted) service.script(row.path, *row.scripted);
    Dictionary pictures = images();
    // Only the picture that makeLivenessCall sends is spoiled; the face match branch spoils its
    // second image instead.
    if (!row.sendFaces) pictures["fullImageData"] = foundation::Bytes(100, 0x00);
    auto outcome = std::make_shared<Outcome>();
    // The path both scripts the service and selects the call. The conversion to std::string makes
    // this a comparison of text and not of pointers.
    if (std::string(row.path) == "/v1/photo/verifyPair") {
        LMNetworkHelper::shared().makeFaceMatchCall(faceJpeg(), row.sendFaces ? faceJpeg() : foundation::Bytes(100, 0x00),
                                                    recordInto(outcome));
    } else {
        LMNetworkHelper::shared().makeLivenessCall(livenessURL(false), pictures, std::nullopt, std::nullopt,
                                                   std::nullopt, false, recordInto(outcome));
    }
    await(outcome);
    if (row.code == 0) {
        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
        ASSERT_TRUE(outcome->result);
        EXPECT_TRUE(outcome->result->count("requestId")) << "the mapped reply arrives whole";
    } else {
        expectError(*outcome, row.code, row.message);
    }
}

// A score of 0.97 sent as a number does not count as success, and with no error text in the reply
// the general message is used with code 104. "Image too dark" also gives 104 but keeps the
// service's words. A missing face is 202 whether it comes with status 200 or 400. The closing
// lambda supplies test names, which GoogleTest requires to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Loopback, ServiceReplyTest,
    ::testing::Values(
        ReplyRow{"livenessSucceeds", "/v1/photo/liveness", std::nullopt, true, 0, nullptr},
        ReplyRow{"livenessNoFace", "/v1/photo/liveness", std::nullopt, false, 202,
                 "Face could not be detected in the image by the server"},
        ReplyRow{"livenessNumericScore", "/v1/photo/liveness",
                 Service::Outcome{.body = R"({"requestId":"r","result":{"liveness-score":0.97}})"}, true, 104,
                 "Server returned with non 200 error"},
        ReplyRow{"livenessOtherError", "/v1/photo/liveness", Service::Outcome{.body = R"({"error":"Image too dark"})"},
                 true, 104, "Image too dark"},
        ReplyRow{"faceMatchSucceeds", "/v1/photo/verifyPair", std::nullopt, true, 0, nullptr},
        ReplyRow{"faceMatchNoFacesAs200", "/v1/photo/verifyPair",
                 Service::Outcome{.body = R"({"error":"Face not detected in one or more images"})"}, true, 202,
                 "Face not detected in one or more images"},
        ReplyRow{"faceMatchNoFacesAs400", "/v1/photo/verifyPair", std::nullopt, false, 202,
                 "Face could not be detected in the image by the server"},
        ReplyRow{"faceMatchWithoutMatch", "/v1/photo/verifyPair", Service::Outcome{.body = R"({"result":{"score":1}})"},
                 true, 104, "Server returned with non 200 error"}),
    [](const ::testing::TestParamInfo<ReplyRow>& info) { return std::string(info.param.name); });

// Covers an absent key, a value of the wrong type and empty bytes, which must all be treated
// alike.
TEST_F(LMNetworkHelperTest, AMissingImageIsError2LaterAndNothingIsSent) {
    const struct {
        const char* name;
        // Takes the completion by value and moves it on, so each row hands over its own. The
        // lambdas capture by reference and are run only inside this test.
        std::function<void(kavori::NetworkCompletion)> call;
    } rows[] = {
        {"liveness without fullImageData",
         [&](kavori::NetworkCompletion c) {
             LMNetworkHelper::shared().makeLivenessCall(livenessURL(false), {{"faceCrop", faceJpeg()}}, std::nullopt,
                                                        std::nullopt, std::nullopt, false, std::move(c));
         }},
        {"crops with a text where an image belongs",
         [&](kavori::NetworkCompletion c) {
             Dictionary pictures = images();
             pictures["imageData2"] = "not bytes";
             LMNetworkHelper::shared().makeLivenessCropsCall(livenessURL(true), pictures, std::nullopt, std::nullopt,
                                                             std::nullopt, false, std::move(c));
         }},
        {"face match with an empty image",
         [&](kavori::NetworkCompletion c) { LMNetworkHelper::shared().makeFaceMatchCall(faceJpeg(), {}, std::move(c)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto outcome = std::make_shared<Outcome>();
        row.call(recordInto(outcome));
        // Unlike error 6, which is reported before the call returns, this error must arrive later,
        // so the count is still 0 here and await is needed.
        EXPECT_EQ(outcome->calls, 0);
        await(outcome);
        expectError(*outcome, 2, "Unknow error has occured");
    }
    // Counted once after the three rows, when their completions have run, so an upload started by
    // any of them would be included.
    EXPECT_EQ(photoRequestCount(), 0u);
}

}  // namespace
