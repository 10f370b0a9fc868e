/*
 * Passes a flow's reports to the host's handler until the flow ends, and deletes picture files the
 * host was not told of. Copies share one State, so an end made through one copy silences the
 * others. tell() and end() record the result before calling the host, and discardUndelivered()
 * consults that record through delivered().
 */
#include "Core/FlowCompletion.h"

#include <algorithm>
#include <filesystem>

namespace kavori {

namespace {

constexpr const char* kFileKeys[] = {"imageUri", "fullImageUri"};

// The paths a result's entry names: a path, or an array of paths.
std::vector<std::string> pathsIn(const foundation::Value& value) {
    if (const std::string* path = value.string()) return {*path};
    std::vector<std::string> paths;
    if (const foundation::Array* array = value.array()) {
        for (const auto& element : *array) {
            if (const std::string* path = element.string()) paths.push_back(*path);
        }
    }
    return paths;
}

}  // namespace

FlowCompletion::FlowCompletion(HostCompletionHandler host) : state_(std::make_shared<State>()) {
    state_->host = std::move(host);
}

FlowCompletion FlowCompletion::in(HostCompletionHandler& handler) {
    // A handler that already holds a FlowCompletion yields a copy on the same state, so it is not
    // wrapped twice. An empty handler is wrapped too and tests as non-empty afterwards.
    if (const auto* flow = handler.target<FlowCompletion>()) return *flow;
    FlowCompletion flow(std::move(handler));
    handler = flow;
    return flow;
}

void FlowCompletion::operator()(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                                std::shared_ptr<uikit::UIViewController> presenting) const {
    tell(std::move(error), std::move(result), std::move(presenting));
}

void FlowCompletion::note(const std::optional<foundation::Dictionary>& result) const {
    if (result) state_->toldResults.push_back(*result);
}

bool FlowCompletion::tell(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                          std::shared_ptr<uikit::UIViewController> presenting) const {
    if (state_->heardEnd) return false;
    // Recorded first, so delivered() called from inside the host's handler already counts these
    // files. With no host handler the result is still recorded and the return is true.
    note(result);
    // A copy: the host's handler may end the flow while it runs.
    auto host = state_->host;
    if (host) host(std::move(error), std::move(result), std::move(presenting));
    return true;
}

bool FlowCompletion::end(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                         std::shared_ptr<uikit::UIViewController> presenting) const {
    if (state_->heardEnd) return false;
    // Set before the host runs, so a tell() or end() from inside its handler returns false.
    state_->heardEnd = true;
    note(result);
    auto host = std::move(state_->host);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    state_->host = nullptr;
    if (host) host(std::move(error), std::move(result), std::move(presenting));
    return true;
}

bool FlowCompletion::delivered(const std::string& path) const {
    return std::any_of(state_->toldResults.begin(), state_->toldResults.end(), [&](const foundation::Dictionary& told) {
        return std::any_of(std::begin(kFileKeys), std::end(kFileKeys), [&](const char* key) {
            const foundation::Value* value = foundation::find(told, key);
            if (!value) return false;
            const auto paths = pathsIn(*value);
            // Paths match as exact strings, under either key.
            return std::find(paths.begin(), paths.end(), path) != paths.end();
        });
    });
}

void FlowCompletion::discardUndelivered(std::optional<foundation::Dictionary>& result) const {
    if (!result) return;
    for (const char* key : kFileKeys) {
        const foundation::Value* value = foundation::find(*result, key);
        if (!value) continue;
        const auto paths = pathsIn(*value);
        // One delivered path keeps the whole entry: if a.jpg was told and b.jpg was not, an array
        // of both stays and neither file is removed.
        if (paths.empty() || std::any_of(paths.begin(), paths.end(), [&](const auto& p) { return delivered(p); })) {
            continue;
        }
        for (const auto& path : paths) {
            // A file already gone is what was wanted; only files are removed.
            std::error_code ignored;
            if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
        }
        result->erase(key);
    }
    if (result->empty()) result.reset();
}

bool FlowCompletion::Once::tell(const FlowCompletion& flow, std::optional<foundation::Error> error,
                                std::optional<foundation::Dictionary> result,
                                std::shared_ptr<uikit::UIViewController> presenting) {
    if (told_) return false;
    // Spent even if the flow has ended and tell() returns false.
    told_ = true;
    return flow.tell(std::move(error), std::move(result), std::move(presenting));
}

}  // namespace kavori
