/*
 * Drives URLSession over real loopback sockets and judges both what the client reports and what
 * the server received. Upload tests go through the fixture's upload(), which posts a two-part
 * form, runs the main run loop until a reply or an encoding error arrives, and checks callback
 * counts and threads on the way. Failures take two paths: one found while the request is built
 * comes to the encoding callback with no request, and one found later comes as the reply's error.
 * Service behaviour is scripted for a path before the upload that should meet it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "VerificationService.h"
#include "foundation/RunLoop.h"
#include "net/NetError.h"
#include "net/URLSession.h"
#include "platform/net/LoopbackSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

using foundation::RunLoop;
using foundation::Value;
using kavori::testing::loopbackSocket;
using kavori::testing::runMainUntil;
using Service = verification::VerificationService;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kLiveness = "/v1/photo/liveness";

// What one upload delivered: how often each callback ran, whether always on the main
// thread, and the last response.
struct Exchange {
    int encodingCalls = 0;
    int replyCalls = 0;
    // Starts true and is combined with each callback's thread, so a single call off the main
    // thread makes it false for good.
    bool allOnMain = true;
    bool builtOffMain = false;
    // Set only when encoding gave no request. No reply handler is attached in that case, so this
    // and reply are never both filled by one upload.
    std::optional<foundation::Error> encodingError;
    std::optional<net::DataResponse<Value>> reply;
};

// GoogleTest builds a new fixture for each test, so every test has its own service and its request
// counts start from zero.
class URLSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<net::URLSession> makeSession(double requestTimeout = 10, double resourceTimeout = 10) {
        net::URLSessionConfiguration configuration =
            kavori::testing::trustingConfiguration(service, requestTimeout, resourceTimeout);
        // Body files go into the test's own folder, where tempFolderEmpty() can see any that were
        // left behind.
        configuration.temporaryDirectory = temp.path();
        return net::URLSession::make(configuration);
    }

    // Uploads one text and one file part and waits for the whole exchange.
    std::shared_ptr<Exchange> upload(const std::shared_ptr<net::URLSession>& session, const std::string& url,
                                     net::HTTPHeaders headers = {},
                                     net::JSONReadingOptions options = net::JSONReadingOptions::allowFragments) {
        // The callbacks hold the exchange by shared pointer, so one that arrives after the wait
        // has given up still writes to live memory.
        auto exchange = std::make_shared<Exchange>();
        session->upload(
            [exchange](net::MultipartFormData& form) {
                exchange->builtOffMain = !RunLoop::isMainThread();
                form.append("yes", "isBackCamera");
                form.append(foundation::Bytes(1000, 0xAB), "image", "image.jpg", "image/jpeg");
            },
            0, url, net::HTTPMethod::post, std::move(headers), [exchange, options](net::MultipartEncodingResult encoded) {
                ++exchange->encodingCalls;
                // The old value comes first in the condition, which keeps an earlier false from
                // being overwritten by a later good call.
                exchange->allOnMain = exchange->allOnMain && RunLoop::isMainThread();
                if (!encoded.request) {
                    exchange->encodingError = encoded.error;
                    return;
                }
                encoded.request->validate({"application/json"})
                    .responseJSON(options, [exchange](net::DataResponse<Value> reply) {
                        ++exchange->replyCalls;
                        exchange->allOnMain = exchange->allOnMain && RunLoop::isMainThread();
                        exchange->reply.emplace(std::move(reply));
                    });
            });
        // Either outcome ends the wait: a failed encoding never produces a reply, so waiting for
        // replies alone would use up the whole bound.
        const bool done = runMainUntil([&] { return exchange->replyCalls > 0 || exchange->encodingError; });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns the exchange.
        EXPECT_TRUE(done) << "no completion within the bound";
        // Keeps the loop running a little longer, so that a second callback is counted before the
        // checks below.
        kavori::testing::drainMain();
        EXPECT_EQ(exchange->encodingCalls, 1);
        // Zero replies is valid here, since an encoding failure ends the exchange without one;
        // callers check which outcome they got.
        EXPECT_LE(exchange->replyCalls, 1);
        EXPECT_TRUE(exchange->allOnMain);
        EXPECT_TRUE(exchange->builtOffMain);
        return exchange;
    }

    std::string url(const char* path = kLiveness) const { return service.baseURL() + path; }

    bool tempFolderEmpty() const { return std::filesystem::is_empty(temp.path()); }

    Service service;
    kavori::testing::TempDir temp;
};

TEST_F(URLSessionTest, UploadSendsAMultipartBodyAndTheHeaders) {
    ASSERT_TRUE(service.isRunning()) << service.error();
    // The content type is given in odd letter case on purpose: header names ignore case, so it has
    // to be recognised and replaced by the multipart type, while X-Custom passes through
    // unchanged.
    auto exchange = upload(makeSession(), url(),
                           {{"content-TYPE", "text/plain"}, {"X-Custom", "kept"}, {"appId", ""}});
    ASSERT_TRUE(exchange->reply);
    ASSERT_TRUE(exchange->reply->result.hasValue());

    const auto requests = service.requests(kLiveness);
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_THAT(request.header("Content-Type").value_or(""), StartsWith("multipart/form-data; boundary="));
    EXPECT_EQ(request.headers.count("content-type"), 1u) << "the caller's content type is replaced, not added";
    EXPECT_EQ(request.header("X-Custom"), "kept");
    ASSERT_EQ(request.parts.size(), 2u);
    EXPECT_EQ(request.parts[0].name, "isBackCamera");
    EXPECT_EQ(request.parts[0].content, "yes");
    EXPECT_FALSE(request.parts[0].fileName);
    EXPECT_EQ(request.parts[1].name, "image");
    EXPECT_EQ(request.parts[1].fileName, "image.jpg");
    EXPECT_EQ(request.parts[1].contentType, "image/jpeg");
    EXPECT_EQ(request.parts[1].content, std::string(1000, '\xAB'));
    EXPECT_TRUE(tempFolderEmpty());
}

// The stand-in's HTTP parser drops empty header values, so this one reads the raw
// request head from a TLS server of its own.
TEST_F(URLSessionTest, EmptyHeaderValuesAreSentAsEmpty) {
    const auto [listener, port] = loopbackSocket();
    ASSERT_GE(listener, 0);
    // Listening starts before the upload, so a client that connects before the thread reaches
    // accept() waits in the queue and is not refused.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string error;
    const kavori::testing::TempDir tlsFolder;
    const auto certificates =
        verification::TestCertificates::generate(tlsFolder.path(), verification::CertificateProfile::trusted, &error);
    ASSERT_FALSE(certificates.caFile.empty()) << error;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    ASSERT_EQ(SSL_CTX_use_certificate_chain_file(context, certificates.certificateFile.c_str()), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(context, certificates.privateKeyFile.c_str(), SSL_FILETYPE_PEM), 1);

    std::string head;
    // The thread works on head and context by reference, and both outlive it because it is joined
    // below. The listener comes from a structured binding and is copied in by an init-capture.
    std::thread server([&, listener = listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        SSL* tls = SSL_new(context);
        SSL_set_fd(tls, connection);
        if (SSL_accept(tls) == 1) {
            char buffer[4096];
            int n;
            // One read may bring part of the head, or the head with some of the body, so reading
            // goes on until the blank line is found.
            while (head.find("\r\n\r\n") == std::string::npos && (n = SSL_read(tls, buffer, sizeof buffer)) > 0) {
                head.append(buffer, static_cast<std::size_t>(n));
            }
            // Read the body too: closing over unread bytes would reset the connection.
            const auto lengthAt = head.find("Content-Length: ");
            // The body begins after the four characters of the blank line. The 16 below is the
            // length of "Content-Length: ", so a body starting at 300 with a length of 1200 gives
            // a total of 1500 bytes to read.
            const std::size_t bodyStart = head.find("\r\n\r\n") + 4;
            const std::size_t total =
                lengthAt == std::string::npos ? bodyStart : bodyStart + std::stoul(head.substr(lengthAt + 16));
            // Counting starts from what is already in head, as those reads may have taken in body
            // bytes too.
            std::size_t received = head.size();
            while (received < total && (n = SSL_read(tls, buffer, sizeof buffer)) > 0) received += static_cast<std::size_t>(n);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
            SSL_write(tls, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(tls);
        }
        SSL_free(tls);
        ::close(connection);
    });
    net::URLSessionConfiguration configuration = kavori::testing::trustingConfiguration(service);
    // Replaces the fixture service's CA, set by trustingConfiguration, with the one that signed
    // this server's certificate; the handshake would fail with the other.
    configuration.trustAnchorFile = certificates.caFile;
    configuration.temporaryDirectory = temp.path();
    auto exchange = upload(net::URLSession::make(configuration), "https://127.0.0.1:" + std::to_string(port) + kLiveness,
                           {{"appId", ""}, {"appKey", ""}});
    // Joining comes first: the thread uses the listener and the TLS context that are released
    // next, and head may only be read once the thread has stopped writing it.
    server.join();
    ::close(listener);
    SSL_CTX_free(context);
    // The line breaks on both sides pin the whole header line, so neither a dropped header nor one
    // with a value would match.
    EXPECT_THAT(head, HasSubstr("\r\nappId:\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nappKey:\r\n"));
    ASSERT_TRUE(exchange->reply);
    EXPECT_TRUE(exchange->reply->result.hasValue());
}

// The client speaks HTTPS only: a plain-HTTP URL fails as an unsupported URL before any
// connection is made, so nothing goes out in clear text.
TEST_F(URLSessionTest, PlainHttpIsRefusedBeforeAnythingIsSent) {
    // The socket listens but nothing accepts on it. The kernel would still complete a connection
    // and queue it, which is what the poll at the end looks for.
    const auto [listener, port] = loopbackSocket();
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const std::string plain = "http://127.0.0.1:" + std::to_string(port);
    auto session = makeSession();

    // An http URL is well formed, so encoding succeeds and the refusal arrives as the reply's
    // error, unlike the malformed URLs that fail the encoding.
    auto exchange = upload(session, plain + kLiveness);
    ASSERT_TRUE(exchange->reply);
    ASSERT_FALSE(exchange->reply->result.hasValue());
    EXPECT_EQ(exchange->reply->result.error().code, foundation::URLError::unsupportedURL);

    std::optional<net::DataResponse<std::string>> reply;
    session->request(plain + "/track", net::HTTPMethod::get, {{"data", "x"}})
        ->responseString([&](net::DataResponse<std::string> r) { reply.emplace(std::move(r)); });
    ASSERT_TRUE(runMainUntil([&] { return reply.has_value(); }));
    ASSERT_FALSE(reply->result.hasValue());
    EXPECT_EQ(reply->result.error().code, foundation::URLError::unsupportedURL);

    // A zero time-out is enough, as both exchanges have ended; a queued connection would make the
    // socket readable and poll return 1.
    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "a connection reached the plain-HTTP port";
    ::close(listener);
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(URLSessionTest, RequestsShareOneConnection) {
    auto session = makeSession();
    // upload() waits for its exchange to end, so these run one after another and each can take
    // over the previous connection. With the GET that makes 4 requests on 1 connection.
    for (int i = 0; i < 3; ++i) upload(session, url());
    bool got = false;
    session->request(url("/track"), net::HTTPMethod::get, {{"data", "x"}})->responseString([&](auto) { got = true; });
    ASSERT_TRUE(runMainUntil([&] { return got; }));
    EXPECT_EQ(service.requestCount(), 4u);
    EXPECT_EQ(service.connectionCount(), 1u);
}

// A request whose whole body went out is never sent a second time: the service may
// have processed it before it dropped the connection.
TEST_F(URLSessionTest, ARequestTheServiceReadFullyIsNotSentAgain) {
    auto session = makeSession();
    upload(session, url());  // leaves a kept-alive connection
    // The first round meets the idle connection left by the upload above. The service closes it
    // before replying, so the second round has to open a new one, and both cases are covered.
    for (const char* connection : {"reused", "new"}) {
        SCOPED_TRACE(connection);
        // Counted anew in each round, so that exactly one more request means neither a loss nor a
        // repeat.
        const std::size_t before = service.requestCount(kLiveness);
        service.script(kLiveness, {.close = Service::Close::beforeReply});
        auto exchange = upload(session, url());
        ASSERT_TRUE(exchange->reply);
        ASSERT_FALSE(exchange->reply->result.hasValue());
        EXPECT_EQ(exchange->reply->result.error().code, foundation::URLError::networkConnectionLost);
        EXPECT_EQ(service.requestCount(kLiveness), before + 1);
        EXPECT_EQ(exchange->replyCalls, 1);
    }
}

TEST_F(URLSessionTest, GetEscapesTheQueryAndReadsText) {
    std::optional<net::DataResponse<std::string>> reply;
    makeSession()
        ->request(url("/track"), net::HTTPMethod::get, {{"data", "a+b=c/d"}})
        ->responseString([&](net::DataResponse<std::string> r) { reply.emplace(std::move(r)); });
    ASSERT_TRUE(runMainUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->result.hasValue());
    EXPECT_EQ(reply->result.value(), "0");
    ASSERT_EQ(service.requestCount("/track"), 1u);
    const auto request = service.requests("/track")[0];
    EXPECT_EQ(request.method, "GET");
    // The plus and the equals sign are escaped and the slash is not. A bare plus would commonly be
    // read as a space in a query, so the value would not survive the trip.
    EXPECT_EQ(request.target, "/track?data=a%2Bb%3Dc/d");
    EXPECT_EQ(request.query.at("data"), "a+b=c/d");
}

// These inputs are refused while the request is built. The encoding callback then carries an error
// in the client's own domain, no reply follows, and the service sees no request. A line break let
// through in a value would begin a header line of its own.
TEST_F(URLSessionTest, RejectedUrlsAndHeadersFailTheEncodingAndSendNothing) {
    struct Row {
        const char* name;
        std::string url;
        net::HTTPHeaders headers;
        std::int64_t code;
    } rows[] = {
        {"relative", "/v1/photo/liveness", {}, net::ClientError::invalidURL},
        {"not a URL", "not a url", {}, net::ClientError::invalidURL},
        {"line break in a value", url(), {{"X-Note", "a\r\nappKey: stolen"}}, net::ClientError::invalidHeader},
        {"separator in a name", url(), {{"X:Note", "a"}}, net::ClientError::invalidHeader},
    };
    auto session = makeSession();
    for (const Row& row : rows) {
        auto exchange = upload(session, row.url, row.headers);
        ASSERT_TRUE(exchange->encodingError) << row.name;
        EXPECT_EQ(exchange->encodingError->domain, net::kClientErrorDomain) << row.name;
        EXPECT_EQ(exchange->encodingError->code, row.code) << row.name;
        EXPECT_EQ(exchange->replyCalls, 0) << row.name;
    }
    EXPECT_EQ(service.requestCount(), 0u);
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(URLSessionTest, AnUnwritableTemporaryFolderFailsTheEncoding) {
    net::URLSessionConfiguration configuration = kavori::testing::trustingConfiguration(service);
    // The folder named here is never created, so the body file cannot be written and the encoding
    // fails before any request is sent.
    configuration.temporaryDirectory = temp.path() / "missing";
    auto exchange = upload(net::URLSession::make(configuration), url());
    ASSERT_TRUE(exchange->encodingError);
    EXPECT_EQ(exchange->encodingError->code, net::ClientError::bodyEncodingFailed);
    EXPECT_EQ(service.requestCount(), 0u);

    // The system's temporary folder, named by TMPDIR, missing: the same failure, not an exception.
    const kavori::testing::ScopedEnvironment tmpdir("TMPDIR", (temp.path() / "missing").string());
    // With no folder configured the session falls back to the system's, which TMPDIR now names.
    // The variable stays changed until tmpdir goes out of scope at the end of the test.
    configuration.temporaryDirectory.clear();
    exchange = upload(net::URLSession::make(configuration), url());
    ASSERT_TRUE(exchange->encodingError);
    EXPECT_EQ(exchange->encodingError->code, net::ClientError::bodyEncodingFailed);
    EXPECT_EQ(service.requestCount(), 0u);
}

// Replies judged by the client: content-type validation and JSON decoding.
TEST_F(URLSessionTest, RepliesAreValidatedByContentTypeAndDecoded) {
    // Balanced brackets, so valid JSON by syntax, but 100000 levels deep: a parser that recurses
    // without a limit could run out of stack, and a decoding error is expected instead. The row
    // below keeps only a pointer into this string, so it has to outlive the table.
    const std::string deepNesting = std::string(100000, '[') + std::string(100000, ']');
    // Content type is judged by media type alone: letter case and a charset parameter make no
    // difference. The same body "bare" decodes with allowFragments and fails with none, because
    // its top level is neither an object nor an array.
    struct Row {
        const char* contentType;
        const char* body;
        net::JSONReadingOptions options;
        std::optional<std::int64_t> clientError;  // none: decoded
    } rows[] = {
        {"application/json", R"({"a":1})", net::JSONReadingOptions::allowFragments, std::nullopt},
        {"application/json; charset=utf-8", R"([1,2])", net::JSONReadingOptions::allowFragments, std::nullopt},
        {"Application/JSON", R"("bare")", net::JSONReadingOptions::allowFragments, std::nullopt},
        {"application/json", R"("bare")", net::JSONReadingOptions::none, net::ClientError::jsonSerializationFailed},
        {"text/html", "<html></html>", net::JSONReadingOptions::allowFragments, net::ClientError::unacceptableContentType},
        {"", R"({"a":1})", net::JSONReadingOptions::allowFragments, net::ClientError::missingContentType},
        {"application/json", R"({"a":)", net::JSONReadingOptions::allowFragments, net::ClientError::jsonSerializationFailed},
        {"application/json", "", net::JSONReadingOptions::allowFragments, net::ClientError::inputDataNilOrZeroLength},
        {"application/json", "\"\xff\xfe\"", net::JSONReadingOptions::allowFragments,
         net::ClientError::jsonSerializationFailed},
        {"application/json", deepNesting.c_str(), net::JSONReadingOptions::allowFragments,
         net::ClientError::jsonSerializationFailed},
    };
    auto session = makeSession();
    for (const Row& row : rows) {
        // The status is 200 for every row, so only the content type, the body and the reading
        // options can decide the result.
        service.script(kLiveness, {.status = 200, .body = row.body, .contentType = row.contentType});
        auto exchange = upload(session, url(), {}, row.options);
        ASSERT_TRUE(exchange->reply) << row.contentType << " " << row.body;
        // The response is present even when the result is an error, so a caller can still read the
        // status of a reply it could not use.
        ASSERT_TRUE(exchange->reply->response);
        EXPECT_EQ(exchange->reply->response->statusCode(), 200);
        if (!row.clientError) {
            EXPECT_TRUE(exchange->reply->result.hasValue()) << row.contentType << " " << row.body;
        } else {
            ASSERT_FALSE(exchange->reply->result.hasValue()) << row.contentType << " " << row.body;
            EXPECT_EQ(exchange->reply->result.error().domain, net::kClientErrorDomain);
            EXPECT_EQ(exchange->reply->result.error().code, *row.clientError) << row.contentType << " " << row.body;
        }
    }
    EXPECT_TRUE(tempFolderEmpty());
}

// A server that misbehaves on purpose: each way ends in one failure with its URL error code.
struct TransportRow {
    const char* name;
    Service::Outcome outcome;
    double requestTimeout;
    double resourceTimeout;
    // Zero keeps the limit of the default configuration; only another value replaces it.
    std::uint64_t maximumResponseSize;
    std::int64_t expected;
};

// GoogleTest finds this overload through the row's namespace and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TransportRow& row, std::ostream* out) {
    *out << row.name;
}

// Takes the service, the temporary folder and upload() from the fixture and adds the row as a
// parameter, so each row runs as a test with its own service.
class TransportFailureTest : public URLSessionTest, public ::testing::WithParamInterface<TransportRow> {};

TEST_P(TransportFailureTest, EndsInOneFailureWithItsCode) {
    const TransportRow& row = GetParam();
    service.script(kLiveness, row.outcome);
    net::URLSessionConfiguration configuration =
        kavori::testing::trustingConfiguration(service, row.requestTimeout, row.resourceTimeout);
    configuration.temporaryDirectory = temp.path();
    if (row.maximumResponseSize) configuration.maximumResponseSize = row.maximumResponseSize;

    auto exchange = upload(net::URLSession::make(configuration), url());
    ASSERT_TRUE(exchange->reply);
    ASSERT_FALSE(exchange->reply->result.hasValue());
    // These failures carry the URL error domain, unlike replies rejected for their content, which
    // carry the client's own.
    EXPECT_EQ(exchange->reply->result.error().domain, foundation::kURLErrorDomain);
    EXPECT_EQ(exchange->reply->result.error().code, row.expected);
    EXPECT_TRUE(tempFolderEmpty());
}

// 11 characters before the filler, 4000 of filler and 2 after make 4013 bytes: well over the cap
// of 1000 used below, and long enough to be cut off in the middle.
const std::string kLongBody = "{\"result\":\"" + std::string(4000, 'x') + "\"}";

// The two time-out rows separate the two limits. The silent server waits 8 seconds against a
// request time-out of 0.5, with 10 allowed for the whole exchange. The trickling one keeps sending
// small pieces with a request time-out of 2 seconds, so the limit of 0.5 on the whole exchange is
// the one that ends it.
INSTANTIATE_TEST_SUITE_P(
    Loopback, TransportFailureTest,
    ::testing::Values(
        TransportRow{"closedBeforeReadingTheBody", {.close = Service::Close::beforeReadingBody}, 10, 10, 0,
                     foundation::URLError::networkConnectionLost},
        TransportRow{"closedBeforeTheReply", {.close = Service::Close::beforeReply}, 10, 10, 0,
                     foundation::URLError::networkConnectionLost},
        TransportRow{"closedDuringTheReply", {.body = kLongBody, .close = Service::Close::duringReply}, 10, 10, 0,
                     foundation::URLError::networkConnectionLost},
        TransportRow{"silentServer", {.delay = std::chrono::milliseconds(8000)}, 0.5, 10, 0,
                     foundation::URLError::timedOut},
        TransportRow{"trickledReplyHitsTheWholeExchangeTimeOut",
                     {.body = std::string(200, ' ') + "{}", .trickle = std::chrono::milliseconds(20)}, 2, 0.5, 0,
                     foundation::URLError::timedOut},
        TransportRow{"replyLargerThanTheCap", {.body = kLongBody}, 10, 10, 1000,
                     foundation::URLError::dataLengthExceedsMaximum}),
    [](const ::testing::TestParamInfo<TransportRow>& info) { return std::string(info.param.name); });

TEST_F(URLSessionTest, ARefusedConnectionIsCannotConnectToHost) {
    // Held until the test ends: the port stays bound without listening, so the connection is
    // refused and no other server can answer in its place.
    const kavori::testing::RefusingPort refusing;
    auto exchange = upload(makeSession(), "https://127.0.0.1:" + std::to_string(refusing.port()) + kLiveness);
    ASSERT_TRUE(exchange->reply);
    ASSERT_FALSE(exchange->reply->result.hasValue());
    EXPECT_EQ(exchange->reply->result.error().code, foundation::URLError::cannotConnectToHost);
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(URLSessionTest, UnsupportedSchemesAreRefused) {
    // The port is the running service's own, so the scheme is what has to stop this request, not
    // an unreachable host.
    auto exchange = upload(makeSession(), "ftp://127.0.0.1:" + std::to_string(service.port()) + kLiveness);
    ASSERT_TRUE(exchange->reply);
    ASSERT_FALSE(exchange->reply->result.hasValue());
    EXPECT_EQ(exchange->reply->result.error().code, foundation::URLError::unsupportedURL);
}

// TLS: a certificate the client must refuse. No request reaches the server.
struct TlsRow {
    const char* name;
    verification::CertificateProfile profile;
    // When false the default configuration is used as it is, without the CA that signed the
    // service's certificate.
    bool giveTrustAnchor;
    std::int64_t expected;
};

void PrintTo(const TlsRow& row, std::ostream* out) {
    *out << row.name;
}

// Does not use the fixture above, because each row needs a service started with a certificate of
// its own.
class TlsRefusalTest : public ::testing::TestWithParam<TlsRow> {};

TEST_P(TlsRefusalTest, RefusesTheServerAndSendsNoRequest) {
    const TlsRow& row = GetParam();
    Service service({.certificate = row.profile});
    ASSERT_TRUE(service.isRunning()) << service.error();
    net::URLSessionConfiguration configuration = net::URLSessionConfiguration::defaultConfiguration();
    if (row.giveTrustAnchor) configuration.trustAnchorFile = service.caFile();

    std::optional<net::DataResponse<std::string>> reply;
    net::URLSession::make(configuration)
        ->request(service.baseURL() + "/track", net::HTTPMethod::get, {{"data", "e30="}})
        ->responseString([&](net::DataResponse<std::string> r) { reply.emplace(std::move(r)); });
    ASSERT_TRUE(runMainUntil([&] { return reply.has_value(); }));
    ASSERT_FALSE(reply->result.hasValue());
    EXPECT_EQ(reply->result.error().code, row.expected);
    // The client gives up during the handshake, before any HTTP is sent, so the service has no
    // request to count.
    EXPECT_EQ(service.requestCount(), 0u);
}

// The first row uses a good certificate and only withholds its CA. The other two supply the CA, so
// the date or the host name is what fails. A wrong host name gives serverCertificateUntrusted, the
// same code that the mapping gives when the chain itself verified.
INSTANTIATE_TEST_SUITE_P(
    Loopback, TlsRefusalTest,
    ::testing::Values(TlsRow{"untrustedRoot", verification::CertificateProfile::trusted, false,
                             foundation::URLError::serverCertificateHasUnknownRoot},
                      TlsRow{"expired", verification::CertificateProfile::expired, true,
                             foundation::URLError::serverCertificateHasBadDate},
                      TlsRow{"wrongHost", verification::CertificateProfile::wrongHost, true,
                             foundation::URLError::serverCertificateUntrusted}),
    [](const ::testing::TestParamInfo<TlsRow>& info) { return std::string(info.param.name); });

TEST_F(URLSessionTest, HandlersAttachedAfterTheReplyStillRunOnce) {
    // The session is a temporary, so from here on the test holds only the request and attaches its
    // handler to that.
    std::shared_ptr<net::DataRequest> request =
        makeSession()->request(url("/track"), net::HTTPMethod::get, {{"data", "e30="}});
    // The count changes on the service's side without posting to the main queue, so this polls in
    // short slices.
    ASSERT_TRUE(kavori::testing::waitFor([&] { return service.requestCount() == 1; }));
    // The service has counted the request, but its reply may still be on the way; this pause gives
    // it time to arrive before a handler exists.
    kavori::testing::drainMain(std::chrono::milliseconds(100));
    int calls = 0;
    request->responseString([&](net::DataResponse<std::string> r) {
        ++calls;
        EXPECT_TRUE(r.result.hasValue());
    });
    // The late handler gets the stored result through the main run loop, and the drain afterwards
    // would reveal a second call.
    ASSERT_TRUE(runMainUntil([&] { return calls > 0; }));
    kavori::testing::drainMain();
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST(GivenCertificateTest, TheServiceServesGivenCertificateFiles) {
    kavori::testing::TempDir folder;
    std::string error;
    const auto files = verification::TestCertificates::generate(folder.path(), verification::CertificateProfile::trusted, &error);
    ASSERT_FALSE(files.caFile.empty()) << error;
    // The service is started on files made beforehand, and caFile() must return the path that was
    // handed in, not one of a newly generated set.
    Service service({.certificateFiles = files});
    ASSERT_TRUE(service.isRunning()) << service.error();
    EXPECT_EQ(service.caFile(), files.caFile);

    net::URLSessionConfiguration configuration = net::URLSessionConfiguration::defaultConfiguration();
    configuration.trustAnchorFile = files.caFile;
    std::optional<net::DataResponse<std::string>> reply;
    net::URLSession::make(configuration)
        ->request(service.baseURL() + "/track", net::HTTPMethod::get, {{"data", "e30="}})
        ->responseString([&](net::DataResponse<std::string> r) { reply.emplace(std::move(r)); });
    ASSERT_TRUE(runMainUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->result.hasValue()) << reply->result.error().localizedDescription();
    // The service answers "1" to this data, where the value in the escaping test got "0".
    EXPECT_EQ(reply->result.value(), "1");
    EXPECT_TRUE(std::filesystem::exists(files.caFile)) << "given files are the caller's";
}

}  // namespace

namespace {

// A service that closes kept-alive connections after one idle second, as many servers
// and proxies do. Its clock is real time, so the idle periods are real waits.
class IdleConnectionTest : public ::testing::Test {
protected:
    // Each completion adds either a success or a failure code, so successes plus the number of
    // failures equals completions.
    struct Burst {
        int successes = 0;
        int completions = 0;
        std::vector<std::int64_t> failures;
    };

    // Starts `count` requests at once - every fourth an analytics GET, the others
    // uploads - and waits until each has completed.
    Burst sendBurst(int count) {
        // Shared with the callbacks, so a completion that comes after the 20-second bound still
        // has somewhere to write.
        auto burst = std::make_shared<Burst>();
        for (int i = 0; i < count; ++i) {
            // Picks indices 3, 7, 11 and so on: a burst of 4 has one GET and three uploads, and a
            // burst of 1 is a single upload.
            if (i % 4 == 3) {
                session->request(service.baseURL() + "/track", net::HTTPMethod::get, {{"data", "e30="}})
                    ->responseString([burst](net::DataResponse<std::string> reply) {
                        ++burst->completions;
                        if (reply.result.hasValue()) {
                            ++burst->successes;
                        } else {
                            burst->failures.push_back(reply.result.error().code);
                        }
                    });
                continue;
            }
            session->upload(
                [](net::MultipartFormData& form) {
                    form.append("yes", "isBackCamera");
                    form.append(foundation::Bytes(20000, 0x5A), "image", "image.jpg", "image/jpeg");
                },
                0, service.baseURL() + kLiveness, net::HTTPMethod::post, {}, [burst](net::MultipartEncodingResult encoded) {
                    // A failed encoding counts as a completion too; otherwise the wait below would
                    // run to its bound for a reply that cannot come.
                    if (!encoded.request) {
                        ++burst->completions;
                        burst->failures.push_back(encoded.error->code);
                        return;
                    }
                    encoded.request->validate({"application/json"})
                        .responseJSON(net::JSONReadingOptions::allowFragments, [burst](net::DataResponse<Value> reply) {
                            ++burst->completions;
                            if (reply.result.hasValue()) {
                                ++burst->successes;
                            } else {
                                burst->failures.push_back(reply.result.error().code);
                            }
                        });
                });
        }
        EXPECT_TRUE(runMainUntil([&] { return burst->completions >= count; }, std::chrono::seconds(20)))
            << "only " << burst->completions << " of " << count << " completions arrived";
        kavori::testing::drainMain();
        return *burst;
    }

    // Lets the time pass inside the main run loop instead of sleeping, so work posted to the main
    // queue is still handled in the meantime.
    static void idle(std::chrono::milliseconds period) { kavori::testing::drainMain(period); }

    Service service{{.keepAliveTimeout = std::chrono::seconds(1)}};
    kavori::testing::TempDir temp;
    // Declared last because its initializer reads the service's CA file and the temporary folder,
    // and members are built in order of declaration. For the same reason the fixture releases its
    // hold on the session before it destroys those two.
    std::shared_ptr<net::URLSession> session = [this] {
        net::URLSessionConfiguration configuration = kavori::testing::trustingConfiguration(service);
        configuration.temporaryDirectory = temp.path();
        return net::URLSession::make(configuration);
    }();
};

TEST_F(IdleConnectionTest, BurstsAfterTheServiceClosedIdleConnectionsAllReachIt) {
    ASSERT_TRUE(service.isRunning()) << service.error();
    // Running totals, because the service counts requests over its whole life. A burst of 16 adds
    // 4 events and 12 uploads, and the seven bursts end at 14 events and 44 uploads. Each pause
    // after the first burst is longer than the service's one-second keep-alive limit.
    int uploads = 0, events = 0;
    // Each burst leaves as many kept-alive connections as it used; the next one comes
    // just after the service has closed them all.
    for (const auto& [count, idleFor] : std::vector<std::pair<int, int>>{
             {1, 0}, {4, 1200}, {16, 1300}, {16, 1500}, {4, 1200}, {1, 1300}, {16, 1100}}) {
        SCOPED_TRACE(::testing::Message() << "burst of " << count << " after " << idleFor << " ms idle");
        idle(std::chrono::milliseconds(idleFor));
        const Burst burst = sendBurst(count);
        events += count / 4;
        uploads += count - count / 4;
        EXPECT_EQ(burst.completions, count);
        EXPECT_EQ(burst.successes, count) << ::testing::PrintToString(burst.failures);
        // A total below the expected one means a lost request, and one above it a repeat, which a
        // count of successes alone could not show.
        EXPECT_EQ(service.requestCount(kLiveness), static_cast<std::size_t>(uploads)) << "an upload was lost or sent twice";
        EXPECT_EQ(service.requestCount("/track"), static_cast<std::size_t>(events)) << "an event was lost or sent twice";
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
