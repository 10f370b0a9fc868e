/*
 * Runs an HTTPS server on its own thread and lets a test see and steer each exchange. The
 * constructor prepares certificates, binds the port and waits for the listening loop. A routed
 * request then passes through handle(), which takes the next scripted outcome for its path, reads
 * the body, records the request and sends either the scripted or the default reply. Worker threads
 * and callers share Impl's state under one mutex. stop() wakes sleeping handlers, ends open
 * connections and joins the listening thread, and the destructor calls it before removing the
 * temporary folder.
 */
#include "VerificationService.h"

// A burst of new connections must not wait for a SYN retry behind a short listen queue.
#define CPPHTTPLIB_LISTEN_BACKLOG 256
#include <httplib.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "foundation/Base64.h"
#include "foundation/URLEncoding.h"
#include "foundation/Value.h"

namespace verification {

namespace {

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string newRequestId() {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    char buffer[40];
    // The random half separates runs and the counter separates calls within one run. The text is
    // 17 characters, such as req-0012ab34-0007, and the counter part wraps to 0000 after 9999.
    std::snprintf(buffer, sizeof buffer, "req-%08x-%04u", device(), ++counter % 10000);
    return buffer;
}

std::string json(const foundation::Dictionary& reply) {
    return foundation::Value(reply).toJSON().value_or("{}");
}

bool looksLikeJPEG(const std::string& bytes) {
    // Only the first two bytes are compared, and at least four must be present. Content that was
    // not kept is empty and so fails.
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

// Cuts the TLS connection under a handler: the client sees the peer go away.
void closeConnection(const httplib::Request& request) {
    // shutdown() ends the traffic but leaves the descriptor open, so httplib still owns it and
    // closes it itself.
    if (request.ssl) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
}

// The server's connection pool: httplib's own, noting when a connection's task ends.
class ConnectionPool final : public httplib::TaskQueue {
public:
    ConnectionPool(std::mutex& mutex, std::map<std::thread::id, int>& live) : mutex_(mutex), live_(live) {}
    void enqueue(std::function<void()> task) override {
        // One task serves one connection through all its kept-alive requests, so the thread id is
        // enough to identify the connection. The task runs without the lock, because the handlers
        // inside it take the same mutex.
        pool_.enqueue([this, task = std::move(task)] {
            task();
            std::lock_guard lock(mutex_);
            live_.erase(std::this_thread::get_id());
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    // Both references point into Impl, which therefore has to outlive the pool. stop() ensures
    // this by joining the listening thread before Impl is destroyed.
    std::mutex& mutex_;
    std::map<std::thread::id, int>& live_;
    httplib::ThreadPool pool_{32};  // kept-alive connections each hold one
};

}  // namespace

std::optional<std::string> VerificationService::RecordedRequest::header(const std::string& name) const {
    // Stored names are already in lower case, so lowering the argument makes the lookup
    // case-insensitive. A header sent with an empty value gives an empty string, an absent one
    // gives nullopt.
    auto found = headers.find(lowerCase(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

// Returns the first part of that name in body order, or null. The pointer refers into this
// record's vector and is good only while the record lives and its parts are unchanged.
const VerificationService::Part* VerificationService::RecordedRequest::part(const std::string& name) const {
    for (const Part& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

// The mutex guards every member below it except the condition variable. It is not recursive, so
// nextScripted(), record() and pause() must be called without holding it.
struct VerificationService::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<std::string, std::deque<Outcome>> scripts;
    std::vector<RecordedRequest> requests;
    std::vector<std::pair<std::string, int>> peers;
    // The socket of each connection a worker thread is serving, so that stop() can end
    // kept-alive connections instead of waiting out their idle time.
    std::map<std::thread::id, int> liveConnections;

    std::optional<Outcome> nextScripted(const std::string& path) {
        std::lock_guard lock(mutex);
        auto found = scripts.find(path);
        // A path never scripted and one whose queue has run out look the same: the default reply
        // follows. With two outcomes queued, the third request gets the default.
        if (found == scripts.end() || found->second.empty()) return std::nullopt;
        Outcome outcome = std::move(found->second.front());
        found->second.pop_front();
        return outcome;
    }

    void record(RecordedRequest request, const httplib::Request& raw) {
        std::lock_guard lock(mutex);
        // Both lists grow under one lock, so entry i of peers belongs to entry i of requests.
        peers.emplace_back(raw.remote_addr, raw.remote_port);
        requests.push_back(std::move(request));
    }

    // Waits `d`, or less when the service stops meanwhile.
    void pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // The wait releases the mutex, so other handlers go on meanwhile. The predicate absorbs
        // spurious wake-ups and returns at once if the service has already stopped.
        stopping.wait_for(lock, d, [this] { return stopped; });
    }
};

VerificationService::VerificationService() : VerificationService(Options{}) {}

// Failures do not throw: each early return leaves a message in error_, which makes isRunning()
// false. The object can still be stopped and destroyed normally.
VerificationService::VerificationService(Options options) : impl_(std::make_unique<Impl>()), options_(std::move(options)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavori-service-XXXXXX").string();
    // mkdtemp replaces the X characters in place, hence the writable string, and creates the
    // folder for its owner only.
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot create the certificate folder";
        return;
    }
    // Set only once the folder exists, so the destructor removes nothing that was not created
    // here. Certificate files given by the caller lie outside this folder's handling.
    folder_ = pattern;
    if (options_.certificateFiles) {
        certificates_ = *options_.certificateFiles;
    } else {
        certificates_ = TestCertificates::generate(folder_, options_.certificate, &error_);
        if (certificates_.caFile.empty()) return;
    }

    impl_->server = std::make_unique<httplib::SSLServer>(certificates_.certificateFile.c_str(),
                                                        certificates_.privateKeyFile.c_str());
    if (!impl_->server->is_valid()) {
        error_ = "cannot load the server certificate";
        return;
    }
    httplib::SSLServer& server = *impl_->server;
    // httplib takes ownership of the returned queue, so the plain new is not a leak.
    server.new_task_queue = [impl = impl_.get()] { return new ConnectionPool(impl->mutex, impl->liveConnections); };
    server.set_keep_alive_timeout(static_cast<time_t>(options_.keepAliveTimeout.count()));
    server.set_tcp_nodelay(true);  // the reply's header and body writes must not wait for a delayed ACK
    server.set_read_timeout(5);
    server.set_payload_max_length(512ull * 1024 * 1024);

    // A handler with a ContentReader is called before the body is read. That is what lets handle()
    // cut the connection at that point.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) { handle(request, response, &reader); };
    // Only these paths and /track reach handle(). httplib itself answers any other path, and such
    // a request is not recorded.
    for (const char* path : {"/v1/photo/liveness", "/v1/photo/livenessCrops", "/v1/photo/verifyPair"}) {
        server.Post(path, handler);
    }
    server.Get("/track", [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response, nullptr);
    });

    // Both branches yield a positive port or -1. With 0 the system picks a free port, say 54321,
    // and port_ becomes 54321; a given port that is already taken yields -1 and the error below.
    port_ = options_.port ? (server.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1)
                          : server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        error_ = "cannot listen on 127.0.0.1";
        port_ = 0;
        return;
    }
    // The reference stays good because Impl holds the server on the heap and stop() joins this
    // thread first. The port is already bound, so port_ is final before any handler runs.
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // A stop before the listening loop has begun would be missed, leaving the loop (and
    // the join in stop()) running for ever: hand the service out only once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server.is_running()) error_ = "the server did not start listening";
}

VerificationService::~VerificationService() {
    // The server must be down before its folder goes. The error_code overload below keeps a failed
    // removal from throwing out of the destructor.
    stop();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

// The order matters: waiting handlers are released first, then new connections are refused, then
// open ones are ended, and only then is the thread joined. A later second call finds nothing to
// join and returns.
void VerificationService::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Changed under the mutex so that a handler between testing the flag and starting to wait
        // cannot miss the notification.
        impl_->stopped = true;
    }
    impl_->stopping.notify_all();
    if (impl_->server) impl_->server->stop();
    {
        // Holding the lock keeps finishing tasks from erasing entries during the loop.
        std::lock_guard lock(impl_->mutex);
        for (const auto& [thread, fd] : impl_->liveConnections) {
            // Only a socket that is still one of ours (fd numbers are reused).
            sockaddr_in local{};
            socklen_t length = sizeof local;
            // An accepted socket has the listening port as its local port. A client socket in the
            // same process has it as its peer port instead, so it is left alone.
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
                ntohs(local.sin_port) == port_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
    }
    // The listening call returns after its workers have finished, so no handler runs past this
    // point.
    if (thread_.joinable()) thread_.join();
}

bool VerificationService::isRunning() const {
    return impl_->server && thread_.joinable() && error_.empty();
}

std::string VerificationService::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

void VerificationService::script(const std::string& path, Outcome outcome) {
    // `path` is matched exactly against the request's path without its query, so script "/track",
    // not "/track?data=...".
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[path].push_back(std::move(outcome));
}

std::vector<VerificationService::RecordedRequest> VerificationService::requests(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    // Copies are returned, so the caller can examine them while handlers go on recording.
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& r : impl_->requests) {
        if (path.empty() || r.path == path) found.push_back(r);
    }
    return found;
}

std::size_t VerificationService::requestCount(const std::string& path) const {
    return requests(path).size();
}

std::size_t VerificationService::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    // Counts distinct client address and port pairs among recorded requests: three requests over
    // one kept-alive connection share a port and count once. A connection that sent no recorded
    // request is not included.
    return std::set<std::pair<std::string, int>>(impl_->peers.begin(), impl_->peers.end()).size();
}

}  // namespace verification

namespace verification {

namespace {

// The request line, headers (without httplib's own address entries) and query.
VerificationService::RecordedRequest recordOf(const httplib::Request& request) {
    VerificationService::RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    record.target = request.target;
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        // The multimap keeps repeated headers, whereas the query map below keeps one value for
        // each name, the last one assigned.
        record.headers.emplace(lowerCase(name), value);
    }
    for (const auto& [name, value] : request.params) record.query[name] = value;
    return record;
}

}  // namespace

void VerificationService::handle(const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader* reader) {
    RecordedRequest record = recordOf(request);
    if (request.ssl) {
        // The lock must end with this block, since nextScripted() takes the same mutex. Later
        // requests on the connection just store the same descriptor again.
        std::lock_guard lock(impl_->mutex);
        impl_->liveConnections[std::this_thread::get_id()] = SSL_get_fd(request.ssl);
    }
    // The outcome is used up here, even if the connection is then cut or the body fails to arrive.
    const std::optional<Outcome> scripted = impl_->nextScripted(request.path);
    if (scripted && scripted->close == Close::beforeReadingBody) {
        // This record has its headers and query but no parts and a bodySize of 0.
        impl_->record(std::move(record), request);
        closeConnection(request);
        return;
    }
    if (reader) readBody(request, *reader, record);
    // Recorded before the reply begins, so a client that has its answer will find the request in
    // requests(). It is passed as a copy because reply() still needs the record.
    impl_->record(record, request);
    if (scripted) replyAsScripted(*scripted, request, response);
    else reply(record, response);
}

void VerificationService::readBody(const httplib::Request& request, const httplib::ContentReader& reader,
                                   RecordedRequest& record) const {
    if (!request.is_multipart_form_data()) {
        // A body that is not multipart is read to its end but only counted. Returning true asks
        // for the next chunk.
        reader([&](const char*, std::size_t size) {
            record.bodySize += size;
            return true;
        });
        return;
    }
    reader(
        [&](const httplib::MultipartFormData& header) {
            Part part;
            part.name = header.name;
            // An absent file name and an empty one both leave fileName unset, and reply() then
            // treats the part as missing.
            if (!header.filename.empty()) part.fileName = header.filename;
            if (!header.content_type.empty()) part.contentType = header.content_type;
            record.parts.push_back(std::move(part));
            return true;
        },
        [&](const char* data, std::size_t size) {
            // Chunks belong to the part whose header came last, and one part may arrive in
            // several. For multipart, bodySize adds up the part contents alone: parts of 1000 and
            // 500 bytes give 1500, without boundaries or part headers.
            record.bodySize += size;
            if (record.parts.empty()) return true;
            record.parts.back().size += size;
            if (options_.keepPartContents) record.parts.back().content.append(data, size);
            return true;
        });
}

void VerificationService::replyAsScripted(const Outcome& outcome, const httplib::Request& request,
                                          httplib::Response& response) const {
    // The delay comes before the close test, so both can be combined: wait first, then drop the
    // connection without a reply.
    if (outcome.delay.count() > 0) impl_->pause(outcome.delay);
    if (outcome.close == Close::beforeReply) {
        closeConnection(request);
        return;
    }
    response.status = outcome.status;
    const std::string& contentType = outcome.contentType;
    const std::string providedType = contentType.empty() ? "application/octet-stream" : contentType;
    if (outcome.close == Close::duringReply) {
        const httplib::Request* raw = &request;
        // The provider runs after this function has returned, so it owns a copy of the body. The
        // full length is announced but half is sent: for 10 bytes the client gets 5 and then loses
        // the connection. This branch comes first, so trickle has no effect here.
        response.set_content_provider(outcome.body.size(), providedType,
                                      [body = outcome.body, raw](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          sink.write(body.data(), body.size() / 2);
                                          closeConnection(*raw);
                                          return false;
                                      });
        return;
    }
    if (outcome.trickle.count() > 0) {
        Impl* impl = impl_.get();
        // httplib calls the provider again with a growing offset until the whole length is sent.
        // For "{}" and 100 ms it waits, sends "{", waits again and sends "}".
        response.set_content_provider(outcome.body.size(), providedType,
                                      [body = outcome.body, impl, trickle = outcome.trickle](
                                          std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          impl->pause(trickle);
                                          {
                                              std::lock_guard lock(impl->mutex);
                                              // pause() does not tell why it returned, so the flag
                                              // is read again. Returning false abandons the reply
                                              // and lets stop() finish without sending the
                                              // remaining bytes.
                                              if (impl->stopped) return false;
                                          }
                                          return sink.write(body.data() + offset, 1);
                                      });
        return;
    }
    if (contentType.empty()) {
        response.body = outcome.body;
        response.set_header("Content-Type", "");  // httplib would add text/plain
    } else {
        response.set_content(outcome.body, contentType.c_str());
    }
}

void VerificationService::reply(const RecordedRequest& request, httplib::Response& response) const {
    const auto answer = [&](int status, const foundation::Dictionary& body) {
        response.status = status;
        response.set_content(json(body), "application/json");
    };

    if (request.path == "/track") {
        // The analytics sink: "1" for an event it could read, "0" otherwise, as the real one.
        bool readable = false;
        // A missing parameter, bad base64, bad JSON or JSON that is not a dictionary all end in
        // "0". No credentials are checked on this path.
        if (auto data = request.query.find("data"); data != request.query.end()) {
            if (auto bytes = foundation::base64Decode(data->second)) {
                auto event = foundation::Value::parseJSON(std::string(bytes->begin(), bytes->end()));
                readable = event && event->dictionary();
            }
        }
        response.set_content(readable ? "1" : "0", "text/plain");
        return;
    }

    // A missing header is compared as an empty string. The check runs after the body has been read
    // and recorded, so refused requests also appear in requests().
    if (request.header("appId").value_or("") != options_.appId || request.header("appKey").value_or("") != options_.appKey) {
        return answer(401, {{"error", "Invalid appId or appKey"}});
    }
    std::vector<std::string> files;
    if (request.path == "/v1/photo/liveness") files = {"image"};
    if (request.path == "/v1/photo/livenessCrops") files = {"image1", "image2", "image3"};
    if (request.path == "/v1/photo/verifyPair") files = {"image1", "image2"};
    bool allFaces = true;
    for (const std::string& name : files) {
        const Part* part = request.part(name);
        if (!part || !part->fileName) return answer(400, {{"error", "Missing file part: " + name}});
        // A bad image is only noted here, so a missing part further on takes precedence: image1
        // not a JPEG and image2 absent gives "Missing file part: image2". With keepPartContents
        // off the content is empty, so the default reply is the one for no face.
        allFaces = allFaces && looksLikeJPEG(part->content);
    }

    const std::string requestId = newRequestId();
    if (request.path == "/v1/photo/verifyPair") {
        // The same finding is reported differently by path: a pair is refused with 400, while the
        // liveness paths answer 200 with an "error" beside the requestId.
        if (!allFaces) return answer(400, {{"error", "Face not detected in one or more images"}});
        return answer(200, {{"requestId", requestId},
                            {"result", foundation::Dictionary{{"match", "yes"}, {"match-score", "0.9312"}}}});
    }
    if (!allFaces) return answer(200, {{"requestId", requestId}, {"error", "No face detected"}});
    return answer(200, {{"requestId", requestId},
                        {"result", foundation::Dictionary{
                                       {"liveness-score", "0.9731"}, {"to-be-reviewed", "no"}, {"live", "yes"}}}});
}

}  // namespace verification
