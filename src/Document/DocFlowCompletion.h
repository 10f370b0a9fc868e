#pragma once

#include <memory>

#include "Core/KavoriSDK.h"

namespace kavori {

// The host's completion of one document flow, handed from screen to screen as the
// screens' HostCompletionHandler. However many screens hold a copy and however many
// late reports arrive (a second camera error, a second tap on continue), the host
// hears of the flow's end once: the first call ends the flow and later ones reach
// nobody. A picture taken without review is reported with reportAndContinue(): the
// capture screen stays up and every further picture is reported as it arrives.
// Main thread.
//
//   HostCompletionHandler handler = DocFlowCompletion(hostCompletion);
//   if (DocFlowCompletion::hasEnded(handler)) return;   // the host has its answer
class DocFlowCompletion {
public:
    explicit DocFlowCompletion(HostCompletionHandler host);

    void operator()(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                    std::shared_ptr<uikit::UIViewController> presenting) const;

    bool hasEnded() const { return state_->ended; }
    // Whether handler holds a flow completion whose flow has ended (false for any other handler).
    static bool hasEnded(const HostCompletionHandler& handler);
    // Tells the host of a result without ending the flow; nothing once it has ended.
    static void reportAndContinue(const HostCompletionHandler& handler, std::optional<foundation::Dictionary> result,
                                  std::shared_ptr<uikit::UIViewController> presenting);

private:
    struct State {
        HostCompletionHandler host;
        bool ended = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace kavori
