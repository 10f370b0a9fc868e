#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "foundation/Value.h"
#include "net/DataResponse.h"
#include "net/HTTPURLResponse.h"

namespace net {

namespace detail {
struct TransferResult;
}

// A running request made by a URLSession. It started when it was made; handlers may be
// attached before or after the reply arrives, and each runs once, on the main queue.
// validate() and the response calls belong on one thread (the main thread in the SDK);
// the network thread only completes the request.
//
//   request->validate({"application/json"})
//       .responseJSON(net::JSONReadingOptions::allowFragments, [](net::DataResponse<foundation::Value> r) { ... });
class DataRequest : public std::enable_shared_from_this<DataRequest> {
public:
    explicit DataRequest(std::string url) : url_(std::move(url)) {}

    // Handlers attached after this call fail a reply whose MIME type is not in the list
    // (or that has none) with ClientError::unacceptableContentType / missingContentType.
    // Transport failures take precedence.
    DataRequest& validate(std::vector<std::string> acceptableContentTypes);

    void responseJSON(JSONReadingOptions options, std::function<void(DataResponse<foundation::Value>)> handler);
    void responseString(std::function<void(DataResponse<std::string>)> handler);

    // Completion of the exchange; any thread, once. Used by URLSession.
    void finish(detail::TransferResult result);
    void finish(foundation::Error clientError);

private:
    struct Outcome {
        std::optional<HTTPURLResponse> response;
        std::string data;
        std::optional<foundation::Error> error;
    };
    using Waiter = std::function<void(const std::shared_ptr<const Outcome>&)>;

    void whenFinished(Waiter waiter);
    void complete(std::shared_ptr<const Outcome> outcome);
    // Fails when the reply's content type is missing or not one of the acceptable ones.
    static foundation::Expected<void> validateContentType(const Outcome& outcome,
                                                          const std::vector<std::string>& acceptable);

    const std::string url_;
    std::mutex mutex_;
    std::shared_ptr<const Outcome> outcome_;
    std::vector<Waiter> waiters_;
    std::vector<std::string> acceptableContentTypes_;
};

}  // namespace net
