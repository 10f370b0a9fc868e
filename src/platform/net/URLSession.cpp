/*
 * Turns a URL, headers and an optional multipart form into a transfer handed to the shared curl
 * engine, and gives the caller a DataRequest that the engine's callback finishes. Both entry
 * points follow one order: check the URL, insist on HTTPS, merge and check the headers, fill a
 * TransferSpec, start. Uploads first hop to the session's serial encoding queue to build and
 * encode the form, then report on the main queue. The configuration is const after construction,
 * so these steps read it without a lock.
 */
#include "net/URLSession.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/URLEncoding.h"
#include "net/CurlErrorMapping.h"
#include "net/CurlTransferEngine.h"
#include "net/NetError.h"

namespace net {

namespace {

using foundation::Error;
using foundation::Expected;

// Packs the text as the localized description under the client's own error domain, which keeps
// these failures apart from transport errors.
Error clientError(std::int64_t code, const std::string& text) {
    return Error{kClientErrorDomain, code, {{foundation::kLocalizedDescriptionKey, text}}};
}

// An absolute URL with a scheme and a host, as libcurl's parser reads it.
bool isAcceptableURL(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    // The flag lets schemes libcurl cannot speak parse successfully, so they reach the HTTPS test
    // and fail as unsupportedURL, not as invalidURL. Text without a scheme is refused here.
    bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* host = nullptr;
    ok = ok && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    if (host) curl_free(host);
    curl_url_cleanup(parsed);
    // Whitespace and line breaks are looked for in the raw text, whatever the parser made of it.
    return ok && url.find_first_of("\r\n \t") == std::string::npos;
}

// The client speaks HTTPS only: service keys and images never travel in clear text.
bool isHTTPS(const std::string& url) {
    return url.size() >= 8 && equalsIgnoringCase(url.substr(0, 8), "https://");
}

// Returns a request that is already finished with an error; the engine never sees it.
std::shared_ptr<DataRequest> refusedAsInsecure(const std::string& url) {
    auto request = std::make_shared<DataRequest>(url);
    request->finish(makeURLError(foundation::URLError::unsupportedURL, url));
    return request;
}

bool isTokenCharacter(unsigned char c) {
    // The range drops control characters, space, DEL and bytes above ASCII; the list drops the
    // separators.
    return c > 32 && c < 127 && std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

// A header that would change the request's framing (a line break in a value, a
// separator in a name) is refused rather than sent.
bool isAcceptableHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (!isTokenCharacter(c)) return false;
    }
    for (unsigned char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

// A unique owner-only file in `folder`, already unlinked: the body lives exactly as long
// as the FILE that reads it.
std::FILE* anonymousBodyFile(const std::filesystem::path& folder) {
    std::string pattern = (folder / "kavori-upload-XXXXXX").string();
    // mkstemp replaces the X's inside the string itself, so afterwards the pattern holds the real
    // name that unlink needs.
    const int fd = mkstemp(pattern.data());  // creates with mode 0600
    if (fd < 0) return nullptr;
    unlink(pattern.c_str());
    std::FILE* file = fdopen(fd, "w+b");
    // A failed fdopen does not take over the descriptor, so it must be closed here or it leaks.
    if (!file) close(fd);
    return file;
}

}  // namespace

// Copies the session-wide limits and trust settings into a spec. The body fields are left alone,
// and startUpload fills them in for uploads.
detail::TransferSpec URLSession::transferSpec(const std::string& url, HTTPMethod method,
                                             std::vector<std::pair<std::string, std::string>> headers) const {
    detail::TransferSpec spec;
    spec.url = url;
    spec.post = method == HTTPMethod::post;
    spec.headers = std::move(headers);
    spec.requestTimeout = configuration_.timeoutIntervalForRequest;
    spec.resourceTimeout = configuration_.timeoutIntervalForResource;
    spec.trustAnchorFile = configuration_.trustAnchorFile;
    spec.maximumResponseSize = configuration_.maximumResponseSize;
    return spec;
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration) {
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration)));
}

URLSession::URLSession(URLSessionConfiguration configuration)
    : configuration_(std::move(configuration)), encodingQueue_(foundation::DispatchQueue::serial("net.session.encoding")) {}

Expected<std::vector<std::pair<std::string, std::string>>, Error> URLSession::mergedHeaders(
    const HTTPHeaders& headers) const {
    using Result = Expected<std::vector<std::pair<std::string, std::string>>, Error>;
    std::vector<std::pair<std::string, std::string>> merged;
    // Names match without regard to case and the later value wins, taking over the earlier one's
    // place. A configured "accept: a" followed by a request's "Accept: b" leaves the single entry
    // "Accept: b".
    const auto put = [&](const std::string& name, const std::string& value) {
        for (auto& entry : merged) {
            if (equalsIgnoringCase(entry.first, name)) {
                entry = {name, value};
                return;
            }
        }
        merged.emplace_back(name, value);
    };
    for (const auto& [name, value] : configuration_.httpAdditionalHeaders) put(name, value);
    for (const auto& [name, value] : headers) put(name, value);
    // Checking after the merge means a configured header that the request overrides is not judged,
    // only what would be sent.
    for (const auto& [name, value] : merged) {
        if (!isAcceptableHeader(name, value)) {
            return Result::failure(clientError(ClientError::invalidHeader, "A request header is malformed."));
        }
    }
    return merged;
}

void URLSession::upload(std::function<void(MultipartFormData&)> build, std::uint64_t encodingMemoryThreshold,
                        std::string url, HTTPMethod method, HTTPHeaders headers,
                        std::function<void(MultipartEncodingResult)> encodingCompletion) {
    // Capturing self keeps the session alive until the encoding is done, even if the caller drops
    // it. The lambda is mutable so that the headers and the completion can be moved out rather
    // than copied.
    encodingQueue_->async([self = shared_from_this(), build = std::move(build), encodingMemoryThreshold,
                           url = std::move(url), method, headers = std::move(headers),
                           encodingCompletion = std::move(encodingCompletion)]() mutable {
        MultipartFormData form;
        build(form);
        auto started = self->startUpload(form, encodingMemoryThreshold, url, method, std::move(headers));
        MultipartEncodingResult result;
        // Only one of the two members gets set. A URL refused for its scheme counts as a value
        // here: the completion receives a request that has already failed, not an error.
        if (started.hasValue()) {
            result.request = started.value();
        } else {
            result.error = started.error();
        }
        foundation::DispatchQueue::main()->async(
            [encodingCompletion = std::move(encodingCompletion), result = std::move(result)] { encodingCompletion(result); });
    });
}

Expected<std::shared_ptr<DataRequest>, Error> URLSession::startUpload(const MultipartFormData& form,
                                                                      std::uint64_t encodingMemoryThreshold,
                                                                      const std::string& url, HTTPMethod method,
                                                                      HTTPHeaders headers) const {
    using Result = Expected<std::shared_ptr<DataRequest>, Error>;
    if (!isAcceptableURL(url)) return Result::failure(clientError(ClientError::invalidURL, "The URL is not valid."));
    if (!isHTTPS(url)) return refusedAsInsecure(url);

    // The map's keys are case-sensitive, so it may hold several spellings of Content-Type; all are
    // removed. Erasing invalidates the iterator, hence the step through erase's return value.
    for (auto it = headers.begin(); it != headers.end();) {
        it = equalsIgnoringCase(it->first, "Content-Type") ? headers.erase(it) : std::next(it);
    }
    // The value has to come from this form, because it names the boundary that separates the parts
    // in the encoded body.
    headers["Content-Type"] = form.contentType();
    auto merged = mergedHeaders(headers);
    if (!merged.hasValue()) return Result::failure(merged.error());

    auto length = form.contentLength();
    if (!length.hasValue()) return Result::failure(length.error());

    detail::TransferSpec spec = transferSpec(url, method, std::move(merged).value());

    // The comparison is strict: with a threshold of 1000, a body of 999 bytes is encoded in memory
    // and one of 1000 goes through the file.
    if (length.value() < encodingMemoryThreshold) {
        auto body = form.encode();
        if (!body.hasValue()) return Result::failure(body.error());
        spec.bodyText = std::move(body).value();
        spec.bodyLength = spec.bodyText.size();
    } else {
        // TMPDIR naming no folder is a failure to report, not an exception.
        std::error_code noTemporaryFolder;
        // The error code can only be set by the system lookup; a configured folder leaves it
        // clear, and a bad one shows up when the file is created.
        const std::filesystem::path folder = configuration_.temporaryDirectory.empty()
                                                 ? std::filesystem::temp_directory_path(noTemporaryFolder)
                                                 : configuration_.temporaryDirectory;
        std::FILE* file = noTemporaryFolder ? nullptr : anonymousBodyFile(folder);
        if (!file) return Result::failure(clientError(ClientError::bodyEncodingFailed, "Cannot create the body file."));
        // setvbuf has to come before any other operation on the stream, so it precedes the first
        // write.
        std::setvbuf(file, nullptr, _IOFBF, 512 * 1024);
        auto written = form.writeEncodedData(file);
        // Flushing brings out write errors still hidden in the buffer, such as a full disk, before
        // the transfer starts. Seeking back to the start lets the body be read from its first
        // byte.
        if (!written.hasValue() || std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
            // The file has no name any more, so closing it also frees its disk space.
            std::fclose(file);
            return Result::failure(written.hasValue()
                                       ? clientError(ClientError::bodyEncodingFailed, "Cannot write the body file.")
                                       : written.error());
        }
        // From here the open FILE travels with the spec and is not closed in this function.
        spec.bodyFile = file;
        spec.bodyLength = written.value();
    }

    auto request = std::make_shared<DataRequest>(url);
    // The callback holds its own reference, so the request outlives a caller that drops the
    // returned pointer.
    detail::CurlTransferEngine::shared().start(std::move(spec),
                                               [request](detail::TransferResult result) { request->finish(std::move(result)); });
    return request;
}

std::shared_ptr<DataRequest> URLSession::request(std::string url, HTTPMethod method,
                                                 const std::vector<std::pair<std::string, std::string>>& parameters,
                                                 HTTPHeaders headers) {
    if (method == HTTPMethod::get && !parameters.empty()) {
        // A URL that already ends in "?a=1" gains "&b=2"; one without a query gains "?b=2".
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += foundation::queryString(parameters);
    }
    // Created after the query is appended, so it carries the full URL. Failures below finish this
    // same request, because the method has no separate error result.
    auto request = std::make_shared<DataRequest>(url);
    if (!isAcceptableURL(url)) {
        request->finish(clientError(ClientError::invalidURL, "The URL is not valid."));
        return request;
    }
    if (!isHTTPS(url)) return refusedAsInsecure(url);
    auto merged = mergedHeaders(headers);
    if (!merged.hasValue()) {
        request->finish(merged.error());
        return request;
    }
    detail::TransferSpec spec = transferSpec(url, method, std::move(merged).value());
    detail::CurlTransferEngine::shared().start(std::move(spec),
                                               [request](detail::TransferResult result) { request->finish(std::move(result)); });
    return request;
}

}  // namespace net
