#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DispatchQueue.h"
#include "foundation/Error.h"
#include "net/DataRequest.h"
#include "net/MultipartFormData.h"
#include "net/URLSessionConfiguration.h"

namespace net {

namespace detail {
struct TransferSpec;
}

enum class HTTPMethod { get, post };
using HTTPHeaders = std::map<std::string, std::string>;

// The outcome of building a multipart upload: the running request, or why there is none.
struct MultipartEncodingResult {
    std::shared_ptr<DataRequest> request;
    std::optional<foundation::Error> error;
};

// An HTTP session: a copied configuration and the requests made through it. Every
// session's requests run on the process's one network thread and share its connection
// cache. Only HTTPS is spoken: any other scheme fails with URLError::unsupportedURL
// before a connection is made. TLS peer and host verification are always on. Requests
// start as soon as they are made. A session may be used from any thread; handlers run on the main queue.
// Redirects are not followed. Kept-alive connections are reused while they have been
// idle less than 20 s (and are younger than 10 minutes), and only when they are still
// clean when the request is about to go out: one the server has closed is dropped and
// the request goes to a new connection before any byte of it is sent. An upload is sent
// at most once otherwise: when a connection closes after the whole body went out and
// before any reply byte, the request fails with URLError::networkConnectionLost rather
// than being sent again, since the server may have processed it. (A body that went out
// only in part is sent again on a new connection; a GET may be sent again as libcurl
// does for idempotent requests.)
//
//   auto session = net::URLSession::make(net::URLSessionConfiguration::defaultConfiguration());
//   session->upload([](net::MultipartFormData& form) { form.append("id", "type"); }, 0, url,
//                   net::HTTPMethod::post, headers, [](net::MultipartEncodingResult encoded) { ... });
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration);

    const URLSessionConfiguration& configuration() const { return configuration_; }

    // A multipart upload. `build` runs on the session's encoding queue, off the main
    // thread, so it must own what it appends. A body of at least
    // encodingMemoryThreshold bytes (so every body for a threshold of 0) is written to a
    // temporary file - created with a unique name and owner-only permissions, and
    // unlinked at once so that no outcome, not even a crash, leaves it behind - and
    // streamed from it; the file's space is freed when the request ends. The request's
    // Content-Type is "multipart/form-data; boundary=...", replacing any Content-Type
    // entry of `headers` whatever its case. `encodingCompletion` runs once on the main
    // queue: with the running request, or with a client error (a rejected URL or
    // header, a body that could not be written).
    void upload(std::function<void(MultipartFormData&)> build, std::uint64_t encodingMemoryThreshold,
                std::string url, HTTPMethod method, HTTPHeaders headers,
                std::function<void(MultipartEncodingResult)> encodingCompletion);

    // A request without body; for GET the parameters are URL-encoded into the query
    // (both sides percent-escaped, in the order given). A rejected URL or header gives
    // a request that fails with a client error.
    std::shared_ptr<DataRequest> request(std::string url, HTTPMethod method,
                                         const std::vector<std::pair<std::string, std::string>>& parameters = {},
                                         HTTPHeaders headers = {});

private:
    explicit URLSession(URLSessionConfiguration configuration);

    foundation::Expected<std::shared_ptr<DataRequest>, foundation::Error> startUpload(
        const MultipartFormData& form, std::uint64_t encodingMemoryThreshold, const std::string& url,
        HTTPMethod method, HTTPHeaders headers) const;
    // The headers as sent: the configuration's, then the request's, names checked.
    foundation::Expected<std::vector<std::pair<std::string, std::string>>, foundation::Error> mergedHeaders(
        const HTTPHeaders& headers) const;

    detail::TransferSpec transferSpec(const std::string& url, HTTPMethod method,
                                      std::vector<std::pair<std::string, std::string>> headers) const;

    const URLSessionConfiguration configuration_;
    const std::shared_ptr<foundation::DispatchQueue> encodingQueue_;
};

}  // namespace net
