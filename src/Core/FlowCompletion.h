#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/KavoriSDK.h"

namespace kavori {

// The host's completion of one flow (document, face or gesture), shared by the flow's
// screens as their HostCompletionHandler: whom the flow tells, what it has told, and
// whether the host has heard the flow's end.
//
// The rule it keeps: a report the host has already had is not repeated. The end is the
// user's close (end()); after it nothing more reaches the host: not an exchange that
// finishes later, not a second close. A report that one cause may make more than once
// (the refusal of one camera start, the continue of one review) goes through a Once,
// which tells the first only. Every other report reaches the host as it comes. Only the
// host's call is held back: the screens send their events and change their views all
// the same.
//
// Copies share one state. A screen reaches its flow's with in(completionHandler), which
// first wraps a plain handler (one a host set on the screen itself) in place, so that
// every later call finds the same state. Main thread.
//
//   completionHandler = FlowCompletion(hostCompletion);                   // the flow's entry
//   FlowCompletion::in(completionHandler).tell(error, result, self);      // a report
//   FlowCompletion::in(completionHandler).end(cancelled, result, self);   // the close
class FlowCompletion {
public:
    explicit FlowCompletion(HostCompletionHandler host);

    // The flow completion that handler holds, after wrapping a plain one in place.
    static FlowCompletion in(HostCompletionHandler& handler);

    // As a HostCompletionHandler: tell().
    void operator()(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                    std::shared_ptr<uikit::UIViewController> presenting) const;

    // Tells the host unless it has heard the end; whether it was told.
    bool tell(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
              std::shared_ptr<uikit::UIViewController> presenting) const;
    // Tells the host of the flow's end unless it has heard it already; whether it was
    // told. The host's handler is let go with it: what it holds goes with the flow.
    bool end(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
             std::shared_ptr<uikit::UIViewController> presenting) const;
    bool hasHeardEnd() const { return state_->heardEnd; }

    // Whether a result the host was told names this file ("imageUri", "fullImageUri").
    bool delivered(const std::string& path) const;
    // Removes the files that result names under "imageUri" and "fullImageUri" (a path or
    // an array of paths) and that the host was not told of, and drops those entries (an
    // emptied result becomes none): the flow will not deliver them, and a picture of the
    // user with a position in it must not stay behind. Files the host has are kept.
    void discardUndelivered(std::optional<foundation::Dictionary>& result) const;

    // One cause's report: the first reaches the host (unless it has heard the end),
    // later ones reach nobody. rearm() starts a new cause, such as a new camera start.
    class Once {
    public:
        bool tell(const FlowCompletion& flow, std::optional<foundation::Error> error,
                  std::optional<foundation::Dictionary> result, std::shared_ptr<uikit::UIViewController> presenting);
        void rearm() { told_ = false; }

    private:
        bool told_ = false;
    };

private:
    struct State {
        HostCompletionHandler host;
        bool heardEnd = false;
        std::vector<foundation::Dictionary> toldResults;
    };
    void note(const std::optional<foundation::Dictionary>& result) const;

    std::shared_ptr<State> state_;
};

}  // namespace kavori
