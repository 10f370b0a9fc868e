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

void DocFlowCompletion::reportAndContinue(const HostCompletionHandler& handler,
                                          std::optional<foundation::Dictionary> result,
                                          std::shared_ptr<uikit::UIViewController> presenting) {
    const auto* flow = handler.target<DocFlowCompletion>();
    if (!flow) {
        if (handler) handler(std::nullopt, std::move(result), std::move(presenting));
        return;
    }
    if (flow->state_->ended || !flow->state_->host) return;
    // A copy: the host's handler may start something that ends this flow while it runs.
    auto host = flow->state_->host;
    host(std::nullopt, std::move(result), std::move(presenting));
}

}  // namespace kavori
