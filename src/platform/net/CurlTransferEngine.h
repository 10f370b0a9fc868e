#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/HTTPURLResponse.h"

namespace net::detail {

// One HTTP exchange as the engine runs it. Built by URLSession on any thread.
struct TransferSpec {
    std::string url;
    bool post = false;
    std::vector<std::pair<std::string, std::string>> headers;
    // POST body: a file streamed from its current position (the engine closes it),
    // or text held in memory.
    std::FILE* bodyFile = nullptr;
    std::string bodyText;
    std::uint64_t bodyLength = 0;
    double requestTimeout = 30;
    double resourceTimeout = 30;
    std::optional<std::filesystem::path> trustAnchorFile;
    std::uint64_t maximumResponseSize = 0;
};

struct TransferResult {
    int curlCode = 0;
    long osErrno = 0;
    long tlsVerifyResult = 0;
    long statusCode = 0;  // 0 when no status line arrived
    HTTPURLResponse::HeaderFields headers;
    std::string body;
};

// The process's one libcurl multi handle, driven by one network thread, so that every
// session's requests share one connection cache (and one TLS session cache); easy
// handles are kept and reused from one transfer to the next. start() may be called from any thread;
// `done` runs on the network thread, exactly once per transfer, and must not block.
// The engine is created on first use and stopped at process exit (before OpenSSL's own
// clean-up); transfers still running then end without a callback.
class CurlTransferEngine {
public:
    static CurlTransferEngine& shared();
    void start(TransferSpec spec, std::function<void(TransferResult)> done);

    CurlTransferEngine(const CurlTransferEngine&) = delete;
    CurlTransferEngine& operator=(const CurlTransferEngine&) = delete;

private:
    CurlTransferEngine();
    struct State;
    State* state_;
};

}  // namespace net::detail
