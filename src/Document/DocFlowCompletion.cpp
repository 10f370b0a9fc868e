#include "Document/DocFlowCompletion.h"

namespace kavori {

DocFlowCompletion::DocFlowCompletion(HostCompletionHandler host) : state_(std::make_shared<State>()) {
    state_->host = std::move(host);
}

void DocFlowCompletion::operator()(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                                   std::shared_ptr<uikit::UIViewController> presenting) const {
    if (state_->ended) return;
    state_->ended = true;
    // Released before the call: what the host's handler holds goes with the flow.
    auto host = std::move(state_->host);
    state_->host = nullptr;
    if (host) host(std::move(error), std::move(result), std::move(presenting));
}

bool DocFlowCompletion::hasEnded(const HostCompletionHandler& handler) {
    const auto* flow = handler.target<DocFlowCompletion>();
    return flow && flow->hasEnded();
}

}  // namespace kavori
