#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Network/LMNetworkRequests.h"
#include "foundation/DispatchGroup.h"
#include "foundation/Error.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"

namespace kavori {

// One run of the liveness exchange of the face flow: the liveness request and, when
// asked for, the face match, in flight together under one dispatch group, and the
// merge of their replies into the host's result. A new exchange per captured selfie,
// shared by the two request completions and the merge; it lives until the merge ran.
//
// Lives on the main queue: the completions it hands out are called there (the
// network layer's promise), and the merge is posted there. Each completion stores its
// outcome and leaves the group once; a second call of the same completion is ignored,
// so the group can never be left twice or the merge run early.
//
//   auto exchange = LivenessExchange::make();
//   helper.makeLivenessCall(..., exchange->livenessCompletion());
//   exchange->notify([exchange] { auto outcome = exchange->merge(result); ... });
class LivenessExchange : public std::enable_shared_from_this<LivenessExchange> {
public:
    static std::shared_ptr<LivenessExchange> make() { return std::shared_ptr<LivenessExchange>(new LivenessExchange()); }

    // Enters the group and notes the start; its completion stores the time taken too.
    NetworkCompletion livenessCompletion();
    // Enters the group for the face match.
    NetworkCompletion faceMatchCompletion();
    // Runs block on the main queue once every request handed out so far has reported.
    void notify(std::function<void()> block);

    // What the host receives, and what the liveness event reports.
    struct Outcome {
        std::optional<foundation::Error> error;
        std::optional<foundation::Dictionary> result;  // the merged result; none on a liveness failure
        bool livenessSucceeded = false;
        // For the liveness event: its error, reply and time text (only on success).
        std::optional<foundation::Error> eventError;
        std::optional<foundation::Dictionary> eventReply;
        std::optional<std::string> eventTime;
    };
    // Merges the replies into `result` (the capture's "imageUri" and "fullImageUri"):
    // the face-match keys when its reply holds "match" as a string; then the liveness
    // keys when the liveness request succeeded with "liveness-score", a string
    // "to-be-reviewed" and "live". A liveness failure gives its error and no result; a
    // reply without error that lacks those keys gives error 104 with its default text.
    Outcome merge(foundation::Dictionary& result) const;

    // The stored outcomes (read by the merge and by tests).
    std::optional<foundation::Error> livenessError;
    std::optional<foundation::Dictionary> livenessReply;
    std::optional<foundation::Error> faceMatchError;
    std::optional<foundation::Dictionary> faceMatchReply;
    double timeTaken = 0;  // seconds, on the main run loop's clock

private:
    LivenessExchange() = default;

    foundation::DispatchGroup group_;
};

}  // namespace kavori
