/*
 * Collects the replies of a liveness request and a face match request and turns them into one
 * outcome. Each completion enters a dispatch group when it is made and leaves it when first
 * called, so both must be made before notify, and the block given to notify runs once the replies
 * are stored. merge then reads the stored replies.
 */
#include "Face/LivenessExchange.h"

#include "Core/GlobalMethods.h"
#include "Face/FaceAnalytics.h"
#include "foundation/DispatchQueue.h"

namespace kavori {

namespace {

// A completion that runs `store` and leaves the group on its first call only.
NetworkCompletion leavingOnce(std::shared_ptr<LivenessExchange> exchange, foundation::DispatchGroup& group,
                              std::function<void(LivenessExchange&, std::optional<foundation::Error>,
                                                 std::optional<foundation::Dictionary>)>
                                  store) {
    // Entered when the completion is made, not when it is called. A completion that is made but
    // never called keeps the notify block from running.
    group.enter();
    // Shared, because copies of a std::function must agree on whether one of them was already
    // called.
    auto reported = std::make_shared<bool>(false);
    return [exchange, &group, reported, store = std::move(store)](std::optional<foundation::Error> error,
                                                                 std::optional<foundation::Dictionary> reply) {
        if (*reported) return;
        *reported = true;
        // Stored before leaving, so the notify block finds the reply in place.
        store(*exchange, std::move(error), std::move(reply));
        group.leave();
    };
}

}  // namespace

NetworkCompletion LivenessExchange::livenessCompletion() {
    // The clock starts when the completion is made, so make it right before sending the request.
    const foundation::Duration start = foundation::RunLoop::main().now();
    return leavingOnce(shared_from_this(), group_, [start](LivenessExchange& e, auto error, auto reply) {
        e.timeTaken = foundation::toSeconds(foundation::RunLoop::main().now() - start);
        e.livenessError = std::move(error);
        e.livenessReply = std::move(reply);
    });
}

NetworkCompletion LivenessExchange::faceMatchCompletion() {
    return leavingOnce(shared_from_this(), group_, [](LivenessExchange& e, auto error, auto reply) {
        e.faceMatchError = std::move(error);
        e.faceMatchReply = std::move(reply);
    });
}

void LivenessExchange::notify(std::function<void()> block) {
    group_.notify(foundation::DispatchQueue::main(), std::move(block));
}

LivenessExchange::Outcome LivenessExchange::merge(foundation::Dictionary& result) const {
    // Face match values go into result even if liveness fails below. A match of "yes" gives true
    // and another string gives false; without a match string the score is left out too.
    if (faceMatchReply && !faceMatchReply->empty()) {
        const foundation::Value* match = foundation::find(*faceMatchReply, "match");
        if (match && match->string()) {
            result["faceMatchSuccessful"] = *match->string() == "yes";
            if (const foundation::Value* score = foundation::find(*faceMatchReply, "match-score")) {
                result["faceMatchScore"] = *score;
            }
        }
    }

    Outcome outcome;
    const foundation::Dictionary* reply = livenessReply && !livenessReply->empty() ? &*livenessReply : nullptr;
    const foundation::Value* score = reply ? foundation::find(*reply, "liveness-score") : nullptr;
    const foundation::Value* review = reply ? foundation::find(*reply, "to-be-reviewed") : nullptr;
    const foundation::Value* live = reply ? foundation::find(*reply, "live") : nullptr;
    // live and the score need only be present, but to-be-reviewed must be a string.
    if (!livenessError && score && review && review->string() && live) {
        result["liveness-score"] = *score;
        result["to-be-reviewed"] = *review;
        result["live"] = *live;
        outcome.livenessSucceeded = true;
        // Liveness can succeed while this carries a face match error, so check livenessSucceeded
        // rather than an empty error.
        outcome.error = faceMatchError;
        outcome.result = result;
        outcome.eventError = faceMatchError;
        outcome.eventReply = livenessReply;
        outcome.eventTime = FaceAnalytics::timeText(timeTaken);
        return outcome;
    }
    // On this path outcome.result and eventTime are not filled in.
    outcome.eventError = livenessError;
    outcome.eventReply = livenessReply;
    // A reply without an error that lacks what success needs is the service's fault,
    // and the host must still hear an outcome.
    outcome.error = livenessError ? livenessError
                                  : std::optional(GlobalMethods::shared().getNSError("", KavoriParams::Error::serverError));
    return outcome;
}

}  // namespace kavori
