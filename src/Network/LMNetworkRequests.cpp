/*
 * Sends multipart uploads over one shared HTTP session and reduces the many shapes of reply to
 * either a dictionary or an SDK error. An upload fetches or creates the session, merges headers,
 * turns parameters into text and hands a form builder to the session. A reply that parses as JSON
 * goes to the response handler, which judges the status and unwraps the body; a transport failure
 * goes to the error handler, which maps URL error codes. The session pointer is the state shared
 * between calls, and callers of getSession must store what it returns for the session to be
 * reused.
 */
#include "Network/LMNetworkRequests.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/GlobalMethods.h"
#include "Core/KavoriConstants.h"
#include "foundation/DispatchQueue.h"
#include "foundation/EnvironmentSetting.h"
#include "net/NetError.h"

namespace kavori {

namespace {

using Err = KavoriParams::Error;

foundation::Error sdkError(const std::string& message, Err code) {
    return GlobalMethods::shared().getNSError(message, code);
}

}  // namespace

// Empty until the first upload or analytics event stores a session. Atomic because those may come
// from different threads.
std::atomic<std::shared_ptr<net::URLSession>> LMNetworkRequests::session;

std::optional<std::filesystem::path> LMNetworkRequests::trustAnchorFile() {
    // Read only while a session is being created, so a change to the setting does not reach a
    // session already in use.
    const std::string file = foundation::EnvironmentSetting::read("KAVORI_TRUST_ANCHOR_FILE", KAVORI_TRUST_ANCHOR_FILE);
    if (file.empty()) return std::nullopt;
    return std::filesystem::path(file);
}

std::shared_ptr<net::URLSession> LMNetworkRequests::getSession() {
    // An existing session is returned with the configuration it was made with; the lines below run
    // only when none has been stored.
    if (std::shared_ptr<net::URLSession> existing = session.load()) return existing;
    net::URLSessionConfiguration configuration = net::URLSessionConfiguration::defaultConfiguration();
    // Both limits are in seconds. The first concerns waiting on a request, the second the transfer
    // as a whole, so a slow upload ends after 30 seconds even while data is still moving.
    configuration.timeoutIntervalForRequest = 30;
    configuration.timeoutIntervalForResource = 30;
    configuration.trustAnchorFile = trustAnchorFile();
    return net::URLSession::make(std::move(configuration));
}

std::string LMNetworkRequests::textDescription(const foundation::Value& value) {
    using Kind = foundation::Value::Kind;
    switch (value.kind()) {
    case Kind::string: return *value.string();
    case Kind::integer: return std::to_string(*value.integer());
    case Kind::real: {
        const double d = *value.number();
        char buffer[64];
        // Writes the shortest text that reads back as the same double, which fits easily in 64
        // characters.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        std::string text(buffer, ec == std::errc() ? end : buffer);
        // Keeps a whole number recognisable as real: 2.0 is written as "2" and becomes "2.0". 0.5
        // already has a point, and 100000.0 is written as "1e+05", so both stay as they are. The
        // finite test keeps ".0" off "inf" and "nan".
        if (std::isfinite(d) && text.find_first_of(".e") == std::string::npos) text += ".0";
        return text;
    }
    case Kind::boolean: return *value.boolean() ? "true" : "false";
    case Kind::null: return "<null>";
    case Kind::array:
    // Nested values travel as JSON text in a single field; one that JSON cannot hold becomes an
    // empty field.
    case Kind::dictionary: return value.toJSON().value_or("");
    // Only the size is written, so binary content has to be passed as an image, not as a
    // parameter.
    case Kind::bytes: return "<" + std::to_string(value.bytes()->size()) + " bytes>";
    case Kind::object: return "<object>";
    }
    return "";
}

void LMNetworkRequests::upload(const std::string& url, Images images, const foundation::Dictionary& parameters,
                               const std::optional<Headers>& headers, NetworkCompletion completionHandler) {
    std::shared_ptr<net::URLSession> shared = getSession();
    // Stored before the upload starts, so that later uploads and analytics events find this
    // session.
    session.store(shared);

    // Header names compare without regard to case, so a caller's "APPKEY" must not
    // outlive the fixed entry either.
    net::HTTPHeaders merged;
    for (const auto& [name, value] : headers.value_or(Headers{})) {
        if (!net::equalsIgnoringCase(name, "Content-type") && !net::equalsIgnoringCase(name, "appId") &&
            !net::equalsIgnoringCase(name, "appKey")) {
            merged[name] = value;
        }
    }
    const KavoriConstants& constants = KavoriConstants::shared();
    merged["Content-type"] = "multipart/form-data";
    // Read from the shared constants at each upload, so the values current at that moment are
    // sent.
    merged["appId"] = constants.appId;
    merged["appKey"] = constants.appKey;

    std::vector<std::pair<std::string, std::string>> fields;
    // Converted here, on the calling thread, so the builder owns plain text and does not depend on
    // the caller's dictionary.
    for (const auto& [name, value] : parameters) fields.emplace_back(name, textDescription(value));
    auto build = [fields = std::move(fields), files = std::move(images)](net::MultipartFormData& form) {
        for (const auto& [name, text] : fields) form.append(text, name);
        // Every image has the same file name and type; the part name, such as "image1" or
        // "image2", is what tells them apart.
        for (const auto& [name, bytes] : files) form.append(bytes, name, "image.jpg", "image/jpeg");
    };
    // Both the encoding-failure branch and the reply branch need the completion, and only one of
    // them runs. Sharing the pointer lets the callbacks be copied without copying the completion
    // itself.
    auto completion = std::make_shared<NetworkCompletion>(std::move(completionHandler));
    shared->upload(std::move(build), /*encodingMemoryThreshold=*/0, url, net::HTTPMethod::post, std::move(merged),
                   [completion](net::MultipartEncodingResult encoded) {
                       // Without a request the form could not be encoded and nothing was sent. The
                       // error is queued so that it arrives on the main queue like the other
                       // outcomes.
                       if (!encoded.request) {
                           foundation::DispatchQueue::main()->async(
                               [completion] { (*completion)(sdkError("", Err::unknownError), std::nullopt); });
                           return;
                       }
                       // Only the content type is named here; the status is judged in
                       // handleResponse, which needs the JSON body of 400 and 401 replies.
                       // Fragments are allowed, so a bare number parses and is then refused there
                       // for not being an object.
                       encoded.request->validate({"application/json"})
                           .responseJSON(net::JSONReadingOptions::allowFragments,
                                         [completion](net::DataResponse<foundation::Value> reply) {
                                             if (reply.result.hasValue()) {
                                                 return handleResponse(reply.response, reply.result.value(), *completion);
                                             }
                                             const foundation::Error& failure = reply.result.error();
                                             // A reply the client itself rejected (content type, not
                                             // JSON) has no URL error code of its own.
                                             if (failure.domain == net::kClientErrorDomain) {
                                                 return (*completion)(sdkError("", Err::unknownError), std::nullopt);
                                             }
                                             handleError(failure, *completion);
                                         });
                   });
}

void LMNetworkRequests::handleResponse(const std::optional<net::HTTPURLResponse>& response,
                                       const foundation::Value& reply, const NetworkCompletion& completionHandler) {
    const auto fail = [&](const std::string& message, Err code) { completionHandler(sdkError(message, code), std::nullopt); };
    const foundation::Dictionary* object = reply.dictionary();
    // The body is judged before the status: a 401 whose body is a JSON array is reported as
    // unknownError, not authenticationFailed.
    if (!object) return fail("Exception while creating result JSON", Err::unknownError);

    const foundation::Value* errorValue = foundation::find(*object, "error");
    // Anything but text under "error" counts as no text, so the resulting SDK error gets an empty
    // message.
    const std::string errorText = errorValue && errorValue->string() ? *errorValue->string() : "";

    if (!response) return fail("Server returned with non 200 error", Err::serverError);
    switch (response->statusCode()) {
    case 401: return fail(errorText, Err::authenticationFailed);
    case 400:
        // The code alone carries this case; other 400 replies keep the service's own text as the
        // message.
        if (errorText == "Face not detected in one or more images") return fail("", Err::serverFaceNotDetected);
        return fail(errorText, Err::serverError);
    case 200: break;
    // Other success codes land here too, so a 201 is reported as an error.
    default: return fail("Server returned with non 200 error", Err::serverError);
    }

    const foundation::Value* result = foundation::find(*object, "result");
    if (result && result->dictionary()) {
        // Copied because the request id is added from the outer object, replacing one of the same
        // name inside. For example, "result" {"match": "yes"} beside "requestId" "r1" gives both
        // keys in one dictionary.
        foundation::Dictionary chosen = *result->dictionary();
        if (const foundation::Value* requestId = foundation::find(*object, "requestId")) chosen["requestId"] = *requestId;
        return completionHandler(std::nullopt, std::move(chosen));
    }
    // Only an array of objects, every element an object, gives its first element.
    const foundation::Array* elements = result ? result->array() : nullptr;
    // The emptiness test protects front(), since all_of is true for an empty array. An array such
    // as [{}, 5] fails the test and the whole object is used instead. No request id is added in
    // this form.
    if (elements && !elements->empty() &&
        std::all_of(elements->begin(), elements->end(), [](const foundation::Value& v) { return v.dictionary(); })) {
        return completionHandler(std::nullopt, *elements->front().dictionary());
    }
    // With no usable "result" the whole object is passed on, including an "error" sent with status
    // 200, which the reply checks in LMNetworkHelper then look for.
    completionHandler(std::nullopt, *object);
}

void LMNetworkRequests::handleError(const foundation::Error& error, const NetworkCompletion& completionHandler) {
    namespace URLError = foundation::URLError;
    // A timeout and a missing connection share one code and an empty message. A connection lost
    // midway has the same code but its own text.
    switch (error.code) {
    case URLError::timedOut:
    case URLError::notConnectedToInternet:
        return completionHandler(sdkError("", Err::networkError), std::nullopt);
    case URLError::networkConnectionLost:
        return completionHandler(sdkError("Network Error. Connection lost while processing.", Err::networkError),
                                 std::nullopt);
    default:
        // Other URL errors count as server errors, with the number kept in the message: an unknown
        // host, code -1003, gives text ending in "NSURLErrorCode: -1003".
        return completionHandler(
            sdkError("Unexpected error at server while processing request. NSURLErrorCode: " + std::to_string(error.code),
                     Err::serverError),
            std::nullopt);
    }
}

}  // namespace kavori
