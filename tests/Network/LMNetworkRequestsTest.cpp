// The upload over real loopback HTTPS against the local verification service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Network/LMMixpanelManager.h"
#include "Network/LMNetworkRequests.h"
#include "Network/ServiceFixture.h"

namespace {

using kavori::LMNetworkRequests;
using kavori::testing::Outcome;
using kavori::testing::recordInto;
using Service = verification::VerificationService;
using ::testing::StartsWith;

// Sends uploads over loopback HTTPS and checks both ends: the completion the caller gets and the
// request the service recorded. A test hands recordInto(outcome) to an upload, then calls await,
// which runs the main queue until the completion arrives, and only then reads the outcome's result
// or error. The session in LMNetworkRequests::session is static and is replaced in SetUp before
// each test, so a test that needs another session must swap it before its own upload.
// WireFailureTest sends the same upload once for each scripted reply.
constexpr const char* kLiveness = "/v1/photo/liveness";

class LMNetworkRequestsTest : public kavori::testing::ServiceFixture {
protected:
    // The base SetUp comes first so that the endpoints, the analytics URL and the trusting session
    // already point at the local service when initialize runs. The values given to initialize are
    // the ones the header test expects on the wire.
    void SetUp() override {
        ServiceFixture::SetUp();
        initialize();
    }

    // Waits before it returns, so callers can read the outcome at once. It does not suit a test
    // that must look at the state between the call and its completion.
    std::shared_ptr<Outcome> upload(const std::string& url, const LMNetworkRequests::Headers& headers = {}) {
        auto outcome = std::make_shared<Outcome>();
        LMNetworkRequests::upload(url, {{"image", kavori::testing::faceJpeg()}}, {}, headers, recordInto(outcome));
        await(outcome);
        // The session writes bodies into this test's own folder, so a body file left behind after
        // success or failure shows up here.
        EXPECT_TRUE(tempFolderEmpty());
        return outcome;
    }
};

// The host's headers clash on purpose with the SDK's own names, in differing case, while X-Trace
// clashes with nothing and must survive. The text values are numbers as well as a string, to show
// their conversion.
TEST_F(LMNetworkRequestsTest, MergesTheHeadersAndSendsTextPartsBeforeFileParts) {
    auto outcome = std::make_shared<Outcome>();
    LMNetworkRequests::upload(service.baseURL() + kLiveness,
                              {{"image", kavori::testing::faceJpeg(0x22)}, {"extra", foundation::Bytes{1, 2, 3}}},
                              {{"zeta", "last"}, {"count", 5}, {"ratio", 0.25}},
                              LMNetworkRequests::Headers{{"appId", "host-id"},
                                                         {"APPKEY", "host-key"},
                                                         {"content-type", "text/plain"},
                                                         {"X-Trace", "t-1"}},
                              recordInto(outcome));
    await(outcome);
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    ASSERT_TRUE(outcome->result);
    EXPECT_EQ(outcome->result->at("liveness-score"), foundation::Value("0.9731"));
    EXPECT_TRUE(outcome->result->count("requestId"));

    const auto requests = service.requests(kLiveness);
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    // The SDK's credentials win over "host-id" and "host-key", even where the host spells the name
    // APPKEY.
    EXPECT_EQ(r.header("appId"), "sample-app");
    EXPECT_EQ(r.header("appKey"), "sample-key");
    EXPECT_EQ(r.headers.count("appkey"), 1u);
    EXPECT_EQ(r.header("X-Trace"), "t-1");
    EXPECT_EQ(r.headers.count("content-type"), 1u);
    // The host's text/plain must not replace this value, because the receiver needs the boundary
    // to split the body into parts.
    EXPECT_THAT(r.header("Content-Type").value_or(""), StartsWith("multipart/form-data; boundary="));

    // Three text values and two files make five parts. The assertion stops the test here if the
    // count differs, since the loops below index the parts directly.
    ASSERT_EQ(r.parts.size(), 5u);
    // Parts 0 to 2 must be the text ones, recognised by having neither a file name nor a content
    // type. Their order among themselves is not checked, so the values are looked up by name.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(r.parts[i].fileName) << r.parts[i].name;
        EXPECT_FALSE(r.parts[i].contentType) << r.parts[i].name;
    }
    EXPECT_EQ(r.part("count")->content, "5");
    EXPECT_EQ(r.part("ratio")->content, "0.25");
    EXPECT_EQ(r.part("zeta")->content, "last");
    // Both files carry the same file name and type, although "extra" holds just the bytes 1, 2, 3:
    // neither is derived from the part's name or content.
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(r.parts[i].fileName, "image.jpg");
        EXPECT_EQ(r.parts[i].contentType, "image/jpeg");
    }
    const auto image = kavori::testing::faceJpeg(0x22);
    EXPECT_EQ(r.part("image")->content, std::string(image.begin(), image.end()));
    // The literal works as a C string because none of the three bytes is zero; a zero byte would
    // cut the expected text short.
    EXPECT_EQ(r.part("extra")->content, std::string("\x01\x02\x03"));
}

// With one side empty the body must still be multipart and hold exactly the one part given.
// Passing nullopt also covers a call without host headers.
TEST_F(LMNetworkRequestsTest, EmptyPartsOnEitherSideStillGoAsMultipart) {
    auto textOnly = std::make_shared<Outcome>();
    // The two uploads use different paths so that each recorded request can be fetched on its own.
    // Only the request is checked here, not whether the reply was a success.
    LMNetworkRequests::upload(service.baseURL() + "/v1/photo/verifyPair", {}, {{"type", "id"}}, std::nullopt,
                              recordInto(textOnly));
    await(textOnly);
    auto filesOnly = std::make_shared<Outcome>();
    LMNetworkRequests::upload(service.baseURL() + kLiveness, {{"image", kavori::testing::faceJpeg()}}, {}, std::nullopt,
                              recordInto(filesOnly));
    await(filesOnly);
    const auto texts = service.requests("/v1/photo/verifyPair");
    const auto files = service.requests(kLiveness);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_THAT(texts[0].header("Content-Type").value_or(""), StartsWith("multipart/form-data; boundary="));
    ASSERT_EQ(texts[0].parts.size(), 1u);
    EXPECT_EQ(texts[0].parts[0].name, "type");
    EXPECT_THAT(files[0].header("Content-Type").value_or(""), StartsWith("multipart/form-data; boundary="));
    ASSERT_EQ(files[0].parts.size(), 1u);
    EXPECT_EQ(files[0].parts[0].name, "image");
}

TEST_F(LMNetworkRequestsTest, UploadsAndAnalyticsShareTheSessionTheFirstRequestMade) {
    // Drops the session the fixture installed; otherwise getSession would return that one instead
    // of building its own.
    LMNetworkRequests::session.store(nullptr);
    // Must be set before getSession, because the trust anchor is read into the configuration when
    // the session is built.
    const kavori::testing::ScopedEnvironment anchor("KAVORI_TRUST_ANCHOR_FILE", service.caFile().string());
    std::shared_ptr<net::URLSession> built = LMNetworkRequests::getSession();
    EXPECT_EQ(built->configuration().timeoutIntervalForRequest, 30);
    EXPECT_EQ(built->configuration().timeoutIntervalForResource, 30);
    EXPECT_EQ(built->configuration().trustAnchorFile, service.caFile());
    EXPECT_EQ(LMNetworkRequests::session.load(), nullptr) << "getSession does not store what it builds";

    auto outcome = std::make_shared<Outcome>();
    LMNetworkRequests::upload(service.baseURL() + kLiveness, {{"image", kavori::testing::faceJpeg()}}, {}, std::nullopt,
                              recordInto(outcome));
    // Read before await to show that upload stores the session during the call, not when the reply
    // comes.
    const std::shared_ptr<net::URLSession> first = LMNetworkRequests::session.load();
    ASSERT_NE(first, nullptr);
    await(outcome);
    EXPECT_FALSE(outcome->error) << "the trust-anchor setting lets the session trust the service";

    kavori::LMMixpanelManager::track("Probe", {});
    // Compares pointers: a second session with equal settings would fail. Both track and
    // getSession must reuse the one that upload stored.
    EXPECT_EQ(LMNetworkRequests::session.load(), first);
    EXPECT_EQ(LMNetworkRequests::getSession(), first);
    // The event travels in the background, so its arrival is polled for, with at least one request
    // on the track path being enough.
    ASSERT_TRUE(kavori::testing::waitFor([&] { return service.requestCount("/track") >= 1; }));
}

// In-memory images go into the body as they are, shared rather than copied, and the
// upload lets go of them once the body is written.
TEST_F(LMNetworkRequestsTest, ImageBytesAreSharedAndReleasedOnceSent) {
    foundation::SharedBytes image(kavori::testing::faceJpeg(0x5C));
    // A real copy, taken because image is moved away before the comparison.
    const foundation::Bytes expected = *image;
    // Watches the buffer's lifetime without being an owner, so it does not affect the result.
    const std::weak_ptr<const foundation::Bytes> held = image.shared();
    // Becomes a second owner before the move below, standing for a caller that keeps its
    // dictionary after uploading.
    const foundation::Value inDictionary(image);
    EXPECT_EQ(inDictionary.bytes(), image.shared().get()) << "a value holding the image shares its bytes";

    auto outcome = std::make_shared<Outcome>();
    LMNetworkRequests::upload(service.baseURL() + kLiveness, {{"image", std::move(image)}}, {}, std::nullopt,
                              recordInto(outcome));
    await(outcome);
    EXPECT_FALSE(outcome->error);
    ASSERT_EQ(service.requestCount(kLiveness), 1u);
    const auto request = service.requests(kLiveness)[0];
    const auto* part = request.part("image");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->content, std::string(expected.begin(), expected.end()));
    EXPECT_FALSE(held.expired()) << "the caller's dictionary still holds the image";
    EXPECT_EQ(*inDictionary.bytes(), expected);
}

// The counterpart of the previous test: here no one outside the upload owns the image, so the
// buffer must be gone once the upload completes.
TEST_F(LMNetworkRequestsTest, AnUploadKeepsNoImageAfterItsBodyIsWritten) {
    std::weak_ptr<const foundation::Bytes> held;
    auto outcome = std::make_shared<Outcome>();
    {
        // The inner block ends the local handle's life before the wait. If it lived on, it could
        // keep the buffer alive and hide what the upload itself holds.
        foundation::SharedBytes image(kavori::testing::faceJpeg(0x5D));
        held = image.shared();
        LMNetworkRequests::upload(service.baseURL() + kLiveness, {{"image", std::move(image)}}, {}, std::nullopt,
                                  recordInto(outcome));
    }
    await(outcome);
    EXPECT_FALSE(outcome->error);
    EXPECT_TRUE(held.expired()) << "the upload still holds the image after it completed";
}

TEST_F(LMNetworkRequestsTest, ARejectedUrlIsError2LaterOnTheMainQueue) {
    auto outcome = std::make_shared<Outcome>();
    LMNetworkRequests::upload("not a url", {{"image", kavori::testing::faceJpeg()}}, {}, std::nullopt,
                              recordInto(outcome));
    // Nothing has run the main queue since the call, so a count above zero would mean the
    // completion was called from inside upload.
    EXPECT_EQ(outcome->calls, 0) << "never inside the call";
    await(outcome);
    expectError(*outcome, 2, "Unknow error has occured");
    EXPECT_EQ(photoRequestCount(), 0u);
}

// Over the wire: each way a reply or the connection can go wrong, and what the caller gets.
struct WireRow {
    // Also becomes the test's name through the generator below, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    Service::Outcome outcome;
    std::int64_t code;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// WireRow. Without it a failure would print the row's raw bytes.
void PrintTo(const WireRow& row, std::ostream* out) {
    *out << row.name;
}

class WireFailureTest : public LMNetworkRequestsTest, public ::testing::WithParamInterface<WireRow> {};

TEST_P(WireFailureTest, GivesOneCompletionWithTheCodeAndText) {
    const WireRow& row = GetParam();
    // The server waits 8 seconds and the fixture's session allows 10, so the reply would still
    // arrive in time. With a request time-out of 0.5 seconds the upload gives up first. The new
    // session must be stored before the upload starts.
    if (row.outcome.delay.count() > 0) useSession(0.5, 10);  // the silent server: time-outs shortened
    service.script(kLiveness, row.outcome);
    auto outcome = upload(service.baseURL() + kLiveness);
    expectError(*outcome, row.code, row.message);
}

// Lost connections and time-outs give 102, unusable replies 2, a 401 gives 103, the no-face text
// 202 and the rest 104. The shape is judged before the status: a bare string with status 400 gives
// 2. A 201 is an error too, since only 200 counts as success.
INSTANTIATE_TEST_SUITE_P(
    Loopback, WireFailureTest,
    ::testing::Values(
        WireRow{"closedMidReply",
                {.body = "{\"error\":\"" + std::string(3000, 'x') + "\"}", .close = Service::Close::duringReply}, 102,
                "Network Error. Connection lost while processing."},
        WireRow{"closedBeforeReply", {.close = Service::Close::beforeReply}, 102,
                "Network Error. Connection lost while processing."},
        WireRow{"silentServer", {.delay = std::chrono::milliseconds(8000)}, 102,
                "Network Error. Internet is either non-existent or very patchy"},
        WireRow{"htmlReply", {.status = 200, .body = "<html/>", .contentType = "text/html"}, 2,
                "Unknow error has occured"},
        WireRow{"notJson", {.status = 200, .body = "{oops"}, 2, "Unknow error has occured"},
        WireRow{"jsonArray", {.status = 200, .body = R"([{"liveness-score":"1"}])"}, 2,
                "Exception while creating result JSON"},
        WireRow{"bareString", {.status = 400, .body = R"("Bad")"}, 2, "Exception while creating result JSON"},
        WireRow{"unauthorised", {.status = 401, .body = R"({"error":"Unknown app"})"}, 103, "Unknown app"},
        WireRow{"noFaces", {.status = 400, .body = R"({"error":"Face not detected in one or more images"})"}, 202,
                "Face could not be detected in the image by the server"},
        WireRow{"serverError", {.status = 500, .body = R"({"error":"Database down"})"}, 104,
                "Server returned with non 200 error"},
        WireRow{"created", {.status = 201, .body = R"({"result":{}})"}, 104, "Server returned with non 200 error"}),
    [](const ::testing::TestParamInfo<WireRow>& info) { return std::string(info.param.name); });

// The appKey and the images never go out in clear text: a misconfigured http:// service
// URL is refused at the request, before any connection.
TEST_F(LMNetworkRequestsTest, APlainHttpServiceUrlIs104WithItsUrlErrorCode) {
    // Keeps the running service's port, so that the scheme is the only difference from an upload
    // that works.
    auto outcome = upload("http://127.0.0.1:" + std::to_string(service.port()) + kLiveness);
    expectError(*outcome, 104, "Unexpected error at server while processing request. NSURLErrorCode: -1002");
    EXPECT_EQ(service.requestCount(kLiveness), 0u);
}

// Unlike a lost connection or a time-out, which give 102, a refused one falls into the general
// 104, and its URL error code survives only in the text.
TEST_F(LMNetworkRequestsTest, ARefusedConnectionIs104WithItsUrlErrorCode) {
    const kavori::testing::RefusingPort refusing;
    auto outcome = upload("https://127.0.0.1:" + std::to_string(refusing.port()) + kLiveness);
    expectError(*outcome, 104, "Unexpected error at server while processing request. NSURLErrorCode: -1004");
}

}  // namespace
