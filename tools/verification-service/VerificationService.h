#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestCertificates.h"

namespace httplib {
class SSLServer;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace verification {

// A local stand-in of the verification service, for tests, benchmarks and the sample
// host: an HTTPS server on 127.0.0.1 (a free port unless one is given) that speaks the
// service's protocol - the multipart POSTs "/v1/photo/liveness",
// "/v1/photo/livenessCrops" and "/v1/photo/verifyPair" with the "appId"/"appKey"
// headers, and the analytics GET "/track" - and records every request it receives.
//
// Unscripted, it answers as the real service does for a good request: 401 with an
// "error" text for wrong credentials, 400 for a missing image, and otherwise a "result"
// object with a "requestId". A test scripts the next replies of one path with script():
// status, body, content type, a delay, a trickled reply, or closing the connection at a
// chosen moment.
//
// It makes its own CA and server certificate into a fresh temporary folder (removed by
// the destructor), or is given them; a client trusts it only by being given caFile()
// as a trust anchor.
// Handlers run on the server's own threads; every member may be called from any thread.
//
//   verification::VerificationService service;          // started
//   service.script("/v1/photo/liveness", {.status = 500, .body = R"({"error":"down"})"});
//   ... service.baseURL() ... service.requests("/v1/photo/liveness") ...
class VerificationService {
public:
    struct Options {
        std::string appId = "sample-app";
        std::string appKey = "sample-key";
        int port = 0;  // 0: any free port
        CertificateProfile certificate = CertificateProfile::trusted;
        // Given certificate files instead of generated ones (all three paths set).
        std::optional<TestCertificates> certificateFiles = std::nullopt;
        // False keeps only the size of each part (benchmarks with large bodies).
        bool keepPartContents = true;
        // How long a kept-alive connection may stay idle before the server closes it
        // (many servers and proxies close after a second or a few).
        std::chrono::seconds keepAliveTimeout{5};
    };

    enum class Close {
        none,
        beforeReadingBody,  // after the request headers, before reading the body
        beforeReply,        // after reading the whole request, before any reply byte
        duringReply,        // after the reply headers and half the body
    };

    struct Outcome {
        int status = 200;
        std::string body = "{}";
        std::string contentType = "application/json";  // empty: an empty Content-Type header
        std::chrono::milliseconds delay{0};             // before replying (cut short by stop())
        std::chrono::milliseconds trickle{0};           // between single bytes of the body
        Close close = Close::none;
    };

    struct Part {
        std::string name;
        std::optional<std::string> fileName;
        std::optional<std::string> contentType;
        std::string content;
        std::uint64_t size = 0;
    };

    struct RecordedRequest {
        std::string method;
        std::string path;
        std::string target;  // path and query as sent, escapes intact
        std::multimap<std::string, std::string> headers;  // names in lower case
        std::map<std::string, std::string> query;
        std::vector<Part> parts;  // in body order
        std::uint64_t bodySize = 0;

        std::optional<std::string> header(const std::string& name) const;
        const Part* part(const std::string& name) const;
    };

    VerificationService();
    explicit VerificationService(Options options);
    ~VerificationService();
    VerificationService(const VerificationService&) = delete;
    VerificationService& operator=(const VerificationService&) = delete;

    // Whether the server is listening; when not, error() says why.
    bool isRunning() const;
    const std::string& error() const { return error_; }

    int port() const { return port_; }
    // "https://127.0.0.1:<port>"
    std::string baseURL() const;
    const std::filesystem::path& caFile() const { return certificates_.caFile; }

    // Queues an outcome for the next request to `path`; queued outcomes are used in order.
    void script(const std::string& path, Outcome outcome);
    // Every request to `path` (all paths when empty), in arrival order.
    std::vector<RecordedRequest> requests(const std::string& path = "") const;
    std::size_t requestCount(const std::string& path = "") const;
    // Connections accepted so far (to show that a client reuses them).
    std::size_t connectionCount() const;

    void stop();

private:
    struct Impl;
    // One request: recorded, then answered as scripted or as the real service would.
    void handle(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader* reader);
    void readBody(const httplib::Request& request, const httplib::ContentReader& reader, RecordedRequest& record) const;
    void replyAsScripted(const Outcome& outcome, const httplib::Request& request, httplib::Response& response) const;
    void reply(const RecordedRequest& request, httplib::Response& response) const;

    std::unique_ptr<Impl> impl_;
    Options options_;
    std::string error_;
    int port_ = 0;
    std::filesystem::path folder_;
    TestCertificates certificates_;
    std::thread thread_;
};

}  // namespace verification
