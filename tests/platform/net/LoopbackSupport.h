#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <tuple>
#include <utility>

#include "VerificationService.h"
#include "foundation/RunLoop.h"
#include "net/URLSessionConfiguration.h"

namespace kavori::testing {

// Runs the main run loop until done() holds or `bound` of real time has passed.
inline bool runMainUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
    return foundation::RunLoop::main().runUntil(done, bound);
}

// For conditions that change on other threads without posting to the main queue:
// runs the main run loop in short slices until done() holds or `bound` has passed.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        foundation::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    return true;
}

// Runs the main run loop for a short while so that a second, wrong completion would show.
inline void drainMain(std::chrono::milliseconds d = std::chrono::milliseconds(50)) {
    foundation::RunLoop::main().runUntil([] { return false; }, d);
}

// A TCP socket bound to a free loopback port: (fd, port), fd -1 on failure.
inline std::pair<int, int> loopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return {-1, 0};
    }
    return {fd, ntohs(address.sin_port)};
}

// A loopback port with no listener: connecting to it is refused. The port stays bound
// (never listening) for the object's life, so that no other process's server can take
// it meanwhile.
class RefusingPort {
public:
    RefusingPort() { std::tie(fd_, port_) = loopbackSocket(); }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A configuration that trusts the service's CA, with time-outs long enough for a
// loaded machine unless a test asks for shorter ones.
inline net::URLSessionConfiguration trustingConfiguration(const verification::VerificationService& service,
                                                          double requestTimeout = 10, double resourceTimeout = 10) {
    net::URLSessionConfiguration configuration = net::URLSessionConfiguration::defaultConfiguration();
    configuration.trustAnchorFile = service.caFile();
    configuration.timeoutIntervalForRequest = requestTimeout;
    configuration.timeoutIntervalForResource = resourceTimeout;
    return configuration;
}

}  // namespace kavori::testing
