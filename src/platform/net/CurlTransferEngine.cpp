#include "net/CurlTransferEngine.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "net/CurlErrorMapping.h"

namespace net::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Kept-alive connections are reused only while they are fresh: servers and proxies close
// idle connections after their own limits, and a middlebox may drop one silently.
constexpr long kConnectionIdleLimitSeconds = 20;
constexpr long kConnectionLifetimeLimitSeconds = 600;

// Every socket libcurl has open, so that a reused connection can be found by its local
// port. Network thread only (libcurl opens and closes sockets inside the multi calls).
std::set<curl_socket_t>& openSockets() {
    static auto* sockets = new std::set<curl_socket_t>;  // the network thread may outlive static destructors
    return *sockets;
}

curl_socket_t onOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd != CURL_SOCKET_BAD) openSockets().insert(fd);
    return fd;
}

int onCloseSocket(void*, curl_socket_t fd) {
    openSockets().erase(fd);
    return ::close(fd);
}

int localPort(curl_socket_t fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

// An idle HTTP/1.1 connection has nothing to read. Anything waiting - the server's TLS
// close alert, its FIN, a reset - means the server has closed it or is closing it.
// (libcurl's own check takes a pending close alert for a live connection.)
bool connectionIsClean(int localPortNumber) {
    for (const curl_socket_t fd : openSockets()) {
        if (localPort(fd) != localPortNumber) continue;
        pollfd probe{fd, POLLIN | POLLRDHUP, 0};
        const int ready = ::poll(&probe, 1, 0);
        return ready == 0;
    }
    return true;  // not a socket of ours: nothing to judge
}

// The system's hashed certificate folder, kept beside an added trust-anchor file so
// that the anchor adds to the system's trust store rather than replacing it.
std::string systemCertificateFolder() {
    static const std::string folder = [] {
        CURL* probe = curl_easy_init();
        char* path = nullptr;
        std::string result;
        if (probe && curl_easy_getinfo(probe, CURLINFO_CAPATH, &path) == CURLE_OK && path) result = path;
        if (probe) curl_easy_cleanup(probe);
        if (result.empty()) result = X509_get_default_cert_dir();
        return result;
    }();
    return folder;
}

// Easy handles are kept for the next transfer instead of being made and configured
// anew each time, and every handle shares one TLS session cache, so that a new
// connection to a server seen before resumes its session instead of a full handshake.
// Handles are taken on any thread (transfers are configured where they are started) and
// given back by the network thread; the few that are kept live for the process.
class EasyHandles {
public:
    static EasyHandles& shared() {
        static auto* handles = new EasyHandles();  // the network thread may outlive static destructors
        return *handles;
    }

    CURL* take() {
        CURL* easy = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                easy = free_.back();
                free_.pop_back();
            }
        }
        if (!easy) easy = curl_easy_init();
        if (easy && share_) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        return easy;
    }

    void giveBack(CURL* easy) {
        curl_easy_reset(easy);  // options back to their defaults; the handle's buffers stay
        std::lock_guard lock(mutex_);
        if (free_.size() < kKept) {
            free_.push_back(easy);
            return;
        }
        curl_easy_cleanup(easy);
    }

private:
    static constexpr std::size_t kKept = 16;

    EasyHandles() : share_(curl_share_init()) {
        if (!share_) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &EasyHandles::lockShare);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &EasyHandles::unlockShare);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<EasyHandles*>(user)->shareLocks_[static_cast<std::size_t>(data) % kLockCount].lock();
    }
    static void unlockShare(CURL*, curl_lock_data data, void* user) {
        static_cast<EasyHandles*>(user)->shareLocks_[static_cast<std::size_t>(data) % kLockCount].unlock();
    }

    static constexpr std::size_t kLockCount = CURL_LOCK_DATA_LAST;
    std::mutex mutex_;
    std::vector<CURL*> free_;
    CURLSH* share_;
    std::mutex shareLocks_[kLockCount];
};

struct Transfer {
    TransferSpec spec;
    std::function<void(TransferResult)> done;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    TransferResult result;
    std::size_t bodyOffset = 0;  // into spec.bodyText
    bool tooLarge = false;
    bool timedOutIdle = false;
    // The reused connection was found closed before anything was sent on it, and the
    // request goes out again once, on a new connection.
    bool staleConnection = false;
    bool retriedOnFreshConnection = false;
    std::uint64_t bodyHandedOut = 0;  // bytes given to libcurl since the last rewind
    off_t bodyFileStart = 0;
    Clock::time_point lastActivity;
    Clock::duration idleLimit{};

    ~Transfer() {
        if (easy) EasyHandles::shared().giveBack(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (spec.bodyFile) std::fclose(spec.bodyFile);
    }

    void touch() { lastActivity = Clock::now(); }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->touch();
        if (t->spec.maximumResponseSize && t->result.body.size() + n > t->spec.maximumResponseSize) {
            t->tooLarge = true;
            return 0;  // libcurl aborts the transfer
        }
        t->result.body.append(data, n);
        return n;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->touch();
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            t->result.headers.clear();  // a new status line: an interim reply (100 Continue) ends
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            t->result.headers.emplace_back(line.substr(0, colon), value);
        }
        return n;
    }

    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        t->touch();
        const std::size_t room = size * count;
        std::size_t n;
        if (t->spec.bodyFile) {
            n = std::fread(buffer, 1, room, t->spec.bodyFile);
            if (n == 0 && std::ferror(t->spec.bodyFile)) return CURL_READFUNC_ABORT;
        } else {
            n = std::min(room, t->spec.bodyText.size() - t->bodyOffset);
            std::copy_n(t->spec.bodyText.data() + t->bodyOffset, n, buffer);
            t->bodyOffset += n;
        }
        t->bodyHandedOut += n;
        return n;
    }

    bool rewindBody() {
        bodyHandedOut = 0;
        bodyOffset = 0;
        return !spec.bodyFile || fseeko(spec.bodyFile, bodyFileStart, SEEK_SET) == 0;
    }

    // libcurl rewinds the body to send the request again when a reused connection
    // closed before any reply byte. Once the whole body has gone out the service may
    // have read and processed it, so the request is not sent twice: the transfer fails
    // (CURLE_SEND_FAIL_REWIND) instead. A partly sent body cannot have been processed.
    static int onSeek(void* user, curl_off_t offset, int origin) {
        auto* t = static_cast<Transfer*>(user);
        if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
        if (t->bodyHandedOut >= t->spec.bodyLength) return CURL_SEEKFUNC_CANTSEEK;
        return t->rewindBody() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }

    // Runs once the connection is chosen, before any request byte is written: a reused
    // connection the server has already closed is refused here, while the request has
    // provably not reached the server.
    static int onPrerequest(void* user, char*, char*, int, int localPortNumber) {
        auto* t = static_cast<Transfer*>(user);
        long newConnections = 0;
        curl_easy_getinfo(t->easy, CURLINFO_NUM_CONNECTS, &newConnections);
        if (newConnections > 0 || connectionIsClean(localPortNumber)) return CURL_PREREQFUNC_OK;
        t->staleConnection = true;
        return CURL_PREREQFUNC_ABORT;
    }

    // Progress in either direction also counts as activity (libcurl may move data
    // through its own buffers without calling us).
    curl_off_t lastDown = 0, lastUp = 0;
    static int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* t = static_cast<Transfer*>(user);
        if (down != t->lastDown || up != t->lastUp) {
            t->lastDown = down;
            t->lastUp = up;
            t->touch();
        }
        return 0;
    }

    bool configure() {
        easy = EasyHandles::shared().take();
        if (!easy) return false;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (spec.trustAnchorFile) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, spec.trustAnchorFile->c_str());
            curl_easy_setopt(easy, CURLOPT_CAPATH, systemCertificateFolder().c_str());
        }
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::max(1.0, spec.resourceTimeout * 1000.0)));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        // No Accept-Encoding: the service's replies are small JSON, and compressing them
        // costs the server more (a compressor set up per reply) than it saves.
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &onCloseSocket);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kConnectionIdleLimitSeconds);
        curl_easy_setopt(easy, CURLOPT_MAXLIFETIME_CONN, kConnectionLifetimeLimitSeconds);
        if (spec.post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
            if (spec.bodyFile) bodyFileStart = ftello(spec.bodyFile);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.bodyLength));
            curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
            // No "Expect: 100-continue" round trip before the body.
            headerList = curl_slist_append(headerList, "Expect:");
        }
        for (const auto& [name, value] : spec.headers) {
            // "Name;" is libcurl's way to send a header with an empty value; "Name:" would remove it.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            headerList = curl_slist_append(headerList, line.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        idleLimit = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::max(0.001, spec.requestTimeout)));
        return true;
    }

    void collect(CURLcode code) {
        if (tooLarge) code = CURLE_FILESIZE_EXCEEDED;
        if (timedOutIdle) code = CURLE_OPERATION_TIMEDOUT;
        result.curlCode = code;
        if (!easy) return;
        long value = 0;
        if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &value) == CURLE_OK) result.statusCode = value;
        if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &value) == CURLE_OK) result.osErrno = value;
        if (curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &value) == CURLE_OK) result.tlsVerifyResult = value;
    }
};

}  // namespace

struct CurlTransferEngine::State {
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    bool stopping = false;
    CURLM* multi = nullptr;
    std::thread thread;
    // Network thread only.
    std::map<CURL*, std::unique_ptr<Transfer>> active;

    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                added.swap(incoming);
            }
            for (auto& t : added) {
                t->touch();
                if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    t->collect(CURLE_FAILED_INIT);
                    finish(std::move(t));
                    continue;
                }
                CURL* easy = t->easy;
                active.emplace(easy, std::move(t));
            }

            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                end(message->easy_handle, message->data.result);
            }

            // The longest wait for more data, measured by ourselves so that it can be a
            // fraction of a second.
            const auto now = Clock::now();
            auto wait = std::chrono::milliseconds(1000);
            std::vector<CURL*> idle;
            for (auto& [easy, t] : active) {
                const auto deadline = t->lastActivity + t->idleLimit;
                if (deadline <= now) {
                    idle.push_back(easy);
                } else {
                    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
                }
            }
            for (CURL* easy : idle) {
                active.at(easy)->timedOutIdle = true;
                end(easy, CURLE_OPERATION_TIMEDOUT);
            }
            if (!idle.empty()) continue;
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(1, wait.count())), nullptr);
        }
    }

    void end(CURL* easy, CURLcode code) {
        auto found = active.find(easy);
        if (found == active.end()) return;
        curl_multi_remove_handle(multi, easy);
        Transfer& transfer = *found->second;
        if (transfer.staleConnection && !transfer.retriedOnFreshConnection && transfer.rewindBody()) {
            // Nothing was sent: the request goes out once more, on a connection of its own.
            transfer.staleConnection = false;
            transfer.retriedOnFreshConnection = true;
            transfer.result.headers.clear();
            transfer.result.body.clear();
            transfer.touch();
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            if (curl_multi_add_handle(multi, easy) == CURLM_OK) return;
        }
        std::unique_ptr<Transfer> t = std::move(found->second);
        active.erase(found);
        t->collect(code);
        finish(std::move(t));
    }

    // The outcome goes out before the transfer is freed: closing a large body file (it
    // has no name left, so closing frees its space) takes a while and need not delay it.
    static void finish(std::unique_ptr<Transfer> t) {
        auto done = std::move(t->done);
        done(std::move(t->result));
        t.reset();
    }
};

namespace {

CurlTransferEngine* engineInstance = nullptr;

}  // namespace

CurlTransferEngine& CurlTransferEngine::shared() {
    static CurlTransferEngine* engine = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* e = new CurlTransferEngine();  // kept for the life of the process
        engineInstance = e;
        return e;
    }();
    return *engine;
}

CurlTransferEngine::CurlTransferEngine() : state_(new State) {
    state_->multi = curl_multi_init();
    state_->thread = std::thread([s = state_] { s->run(); });
    // Registered after OpenSSL's own exit handler (curl_global_init ran first), so it
    // runs before it: the network thread must not be inside OpenSSL when that cleans up.
    std::atexit([] {
        State* s = engineInstance->state_;
        {
            std::lock_guard lock(s->mutex);
            s->stopping = true;
        }
        curl_multi_wakeup(s->multi);
        if (s->thread.joinable()) s->thread.join();
    });
}

void CurlTransferEngine::start(TransferSpec spec, std::function<void(TransferResult)> done) {
    auto t = std::make_unique<Transfer>();
    t->spec = std::move(spec);
    t->done = std::move(done);
    if (!t->configure()) {
        t->collect(CURLE_FAILED_INIT);
        State::finish(std::move(t));
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(state_->multi);
}

}  // namespace net::detail
