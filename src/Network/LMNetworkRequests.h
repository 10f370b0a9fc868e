#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "net/HTTPURLResponse.h"
#include "net/URLSession.h"

namespace kavori {

// A network completion: an error or a result dictionary, exactly one of them present.
using NetworkCompletion =
    std::function<void(std::optional<foundation::Error>, std::optional<foundation::Dictionary>)>;

// The SDK's one gateway to the verification service. It owns the process's single HTTP
// session (analytics sends on it too), sends every verification request as one
// multipart POST, and turns every outcome - reply, HTTP status, transport failure, a
// body that could not be built - into exactly one call of the completion, on the main
// queue, with a result dictionary or an SDK error from GlobalMethods::getNSError.
// Nothing is printed and no header value is ever logged.
//
// Setting: the trust anchor, a PEM CA file added to the system's trust store for the
// session's TLS verification (a staging service's or the local stand-in's CA). Build
// time: CMake cache variable KAVORI_TRUST_ANCHOR_FILE (empty: none); run time: the
// environment variable KAVORI_TRUST_ANCHOR_FILE, read when the session is built.
class LMNetworkRequests : public foundation::Object {
public:
    // Form field name to JPEG bytes: one file part "image.jpg" of type "image/jpeg" each.
    // The bytes are shared, not copied: the body file is written straight from them and
    // the upload lets go of them once it is written.
    using Images = std::map<std::string, foundation::SharedBytes>;
    using Headers = std::map<std::string, std::string>;

    LMNetworkRequests() = default;

    // The process's session, empty until the first request stores one. Every request
    // stores getSession() here first; a test may store a session of its own (shorter
    // time-outs, a trust anchor) before making requests.
    static std::atomic<std::shared_ptr<net::URLSession>> session;

    // `session` when set, else a new session: the default configuration, 30 s request
    // and resource time-outs, the trust-anchor setting. The caller stores it.
    static std::shared_ptr<net::URLSession> getSession();

    // Starts the upload and returns at once. Headers: the caller's, then
    // "Content-type" = "multipart/form-data", "appId" and "appKey" from KavoriConstants,
    // which win over caller entries of the same name (the client then sets the real
    // Content-Type with its boundary). Body: the parameters as text parts (their
    // textual description), then the images as file parts; the body goes through a
    // temporary file. Main thread.
    static void upload(const std::string& url, Images images, const foundation::Dictionary& parameters,
                       const std::optional<Headers>& headers, NetworkCompletion completionHandler);

    // Maps a decoded reply (and its HTTP response, when there is one) to a result
    // dictionary or an error and calls the completion, on the calling thread.
    static void handleResponse(const std::optional<net::HTTPURLResponse>& response, const foundation::Value& reply,
                               const NetworkCompletion& completionHandler);
    // Maps a failed request's URL error to error 102 or 104 and calls the completion.
    static void handleError(const foundation::Error& error, const NetworkCompletion& completionHandler);

    // The trust-anchor setting, or nothing.
    static std::optional<std::filesystem::path> trustAnchorFile();
    // A text part's content: a string unchanged, a number as its decimal text.
    static std::string textDescription(const foundation::Value& value);
};

}  // namespace kavori
