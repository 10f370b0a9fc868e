/*
 * Collects the outcome of one HTTP exchange and hands it, decoded as JSON or as text, to handlers
 * on the main queue. Either finish() overload builds an Outcome, and complete() stores it and
 * releases the waiting handlers; responseJSON() and responseString() wrap their handler in a
 * Waiter and pass it to whenFinished(). The mutex guards the outcome, the waiter list and the
 * acceptable types, so attaching a handler can race with completion and lose nothing. Decoding and
 * content type checks happen inside the waiter, on the main queue, not on the thread that calls
 * finish().
 */
#include "net/DataRequest.h"

#include <utility>

#include "foundation/DispatchQueue.h"
#include "net/CurlErrorMapping.h"
#include "net/CurlTransferEngine.h"
#include "net/NetError.h"

namespace net {

namespace {

foundation::Error clientError(std::int64_t code, const std::string& text) {
    return foundation::Error{kClientErrorDomain, code, {{foundation::kLocalizedDescriptionKey, text}}};
}

}  // namespace

DataRequest& DataRequest::validate(std::vector<std::string> acceptableContentTypes) {
    std::lock_guard lock(mutex_);
    // Replaces the earlier list instead of adding to it. Response calls copy the list when they
    // are made, so handlers already attached keep the one they started with.
    acceptableContentTypes_ = std::move(acceptableContentTypes);
    return *this;
}

void DataRequest::finish(detail::TransferResult result) {
    auto outcome = std::make_shared<Outcome>();
    // No response is stored without a status line, and handlers then see an empty optional. The
    // body is kept even when an error follows, so a failed transfer can still deliver the bytes
    // that came with it. Only the curl code makes an error here: a 500 reply with curl code 0 goes
    // on to be decoded.
    if (result.statusCode > 0) outcome->response.emplace(result.statusCode, std::move(result.headers));
    outcome->data = std::move(result.body);
    if (result.curlCode != 0) {
        outcome->error = makeURLError(urlErrorCode(result.curlCode, result.osErrno, result.tlsVerifyResult), url_);
    }
    complete(std::move(outcome));
}

void DataRequest::finish(foundation::Error error) {
    auto outcome = std::make_shared<Outcome>();
    outcome->error = std::move(error);
    complete(std::move(outcome));
}

void DataRequest::complete(std::shared_ptr<const Outcome> outcome) {
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(mutex_);
        // A second completion is dropped whole; the first outcome stands and its handlers are not
        // called again.
        if (outcome_) return;  // completes once
        outcome_ = outcome;
        // Storing the outcome and emptying the list under one lock means that a waiter is either
        // in this batch or finds outcome_ set in whenFinished(). The queueing below then runs
        // without the lock.
        waiters.swap(waiters_);
    }
    for (auto& waiter : waiters) {
        foundation::DispatchQueue::main()->async([waiter = std::move(waiter), outcome] { waiter(outcome); });
    }
}

void DataRequest::whenFinished(Waiter waiter) {
    std::shared_ptr<const Outcome> outcome;
    {
        std::lock_guard lock(mutex_);
        if (!outcome_) {
            waiters_.push_back(std::move(waiter));
            return;
        }
        outcome = outcome_;
    }
    // A handler attached after completion is queued too, not called from inside the attaching
    // call, so both orders behave alike for the caller.
    foundation::DispatchQueue::main()->async([waiter = std::move(waiter), outcome] { waiter(outcome); });
}

foundation::Expected<void> DataRequest::validateContentType(const Outcome& outcome,
                                                            const std::vector<std::string>& acceptable) {
    using Validation = foundation::Expected<void>;
    // An empty list means that no check was asked for. A reply without a response has no header to
    // judge and passes as well.
    if (acceptable.empty() || !outcome.response) return {};
    const std::optional<std::string> mime = outcome.response->mimeType();
    if (!mime) return Validation::failure(clientError(ClientError::missingContentType, "The reply has no content type."));
    for (const std::string& type : acceptable) {
        // mimeType() has already cut the parameters, so "application/json; charset=utf-8" matches
        // an entry "Application/JSON". An entry that itself carries parameters would match
        // nothing.
        if (equalsIgnoringCase(type, *mime)) return {};
    }
    return Validation::failure(clientError(ClientError::unacceptableContentType,
                                           "The reply's content type " + *mime + " is not acceptable."));
}

void DataRequest::responseJSON(JSONReadingOptions options, std::function<void(DataResponse<foundation::Value>)> handler) {
    std::vector<std::string> acceptable;
    {
        std::lock_guard lock(mutex_);
        acceptable = acceptableContentTypes_;
    }
    // The closure captures no pointer to the request; it works from the shared outcome and its own
    // copy of the list, so it stays valid if the request is destroyed before the main queue runs
    // it.
    whenFinished([handler = std::move(handler), acceptable = std::move(acceptable),
                  options](const std::shared_ptr<const Outcome>& outcome) {
        using Result = foundation::Expected<foundation::Value, foundation::Error>;
        auto respond = [&](Result result) { handler({outcome->response, outcome->data, std::move(result)}); };
        // The order of the checks decides which error is reported: transport, then content type,
        // then empty body, then JSON syntax.
        if (outcome->error) return respond(Result::failure(*outcome->error));
        if (auto valid = validateContentType(*outcome, acceptable); !valid.hasValue()) {
            return respond(Result::failure(valid.error()));
        }
        if (outcome->data.empty()) {
            return respond(Result::failure(clientError(ClientError::inputDataNilOrZeroLength, "The reply is empty.")));
        }
        std::optional<foundation::Value> value = foundation::Value::parseJSON(outcome->data);
        // A body of 42 parses but is no container: it fails under JSONReadingOptions::none and is
        // delivered under allowFragments.
        const bool container = value && (value->array() || value->dictionary());
        if (!value || (options == JSONReadingOptions::none && !container)) {
            return respond(
                Result::failure(clientError(ClientError::jsonSerializationFailed, "The reply is not valid JSON.")));
        }
        respond(Result(std::exchange(*value, foundation::Value())));
    });
}

void DataRequest::responseString(std::function<void(DataResponse<std::string>)> handler) {
    std::vector<std::string> acceptable;
    {
        std::lock_guard lock(mutex_);
        acceptable = acceptableContentTypes_;
    }
    whenFinished([handler = std::move(handler), acceptable = std::move(acceptable)](
                     const std::shared_ptr<const Outcome>& outcome) {
        using Result = foundation::Expected<std::string, foundation::Error>;
        if (outcome->error) return handler({outcome->response, outcome->data, Result::failure(*outcome->error)});
        if (auto valid = validateContentType(*outcome, acceptable); !valid.hasValue()) {
            return handler({outcome->response, outcome->data, Result::failure(valid.error())});
        }
        // The bytes are passed on as received, with no charset conversion. An empty body is a
        // success here, unlike in responseJSON().
        handler({outcome->response, outcome->data, Result(outcome->data)});
    });
}

}  // namespace net
