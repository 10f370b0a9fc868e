#include <optional>
#include <string_view>

#include "FuzzTargets.h"
#include "Network/LMNetworkHelper.h"
#include "Network/LMNetworkRequests.h"
#include "foundation/Value.h"
#include "net/HTTPURLResponse.h"

namespace fuzz_targets {

namespace {

// Every completion of the mapping is exactly one of error or result.
void checkOutcome(const std::optional<foundation::Error>& error, const std::optional<foundation::Dictionary>& result,
                  int& calls) {
    ++calls;
    require(error.has_value() != result.has_value(), "a completion carries exactly one of error and result");
}

}  // namespace

// First byte: the HTTP status (or no response at all); the rest: the reply text as the
// client decodes it. The mapped reply then goes through both success-key checks.
int replyMapping(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr long kStatuses[] = {200, 400, 401, 500, 202, 404, 0};
    const long status = kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto reply = foundation::Value::parseJSON(text);
    if (!reply) return 0;

    std::optional<net::HTTPURLResponse> response;
    if (status != 0) response.emplace(status, net::HTTPURLResponse::HeaderFields{});

    int mapped = 0;
    kavori::LMNetworkRequests::handleResponse(
        response, *reply, [&](const std::optional<foundation::Error>& error, const std::optional<foundation::Dictionary>& result) {
            checkOutcome(error, result, mapped);
            int checked = 0;
            const auto count = [&](const auto& e, const auto& r) { checkOutcome(e, r, checked); };
            kavori::LMNetworkHelper::checkLivenessResponse(error, result, count);
            kavori::LMNetworkHelper::checkFaceMatchResponse(error, result, count);
            require(checked == 2, "each reply check completes once");
        });
    require(mapped == 1, "the reply mapping completes once");
    return 0;
}

}  // namespace fuzz_targets
