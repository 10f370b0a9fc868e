/*
 * Keeps registrations in one mutex-guarded list and delivers each post from a snapshot of it.
 * Posting copies the matching handlers under the lock, releases it, then looks each id up again
 * before calling. Ids count up from 1, so a default token, whose id is 0, matches no entry.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    // Shared ownership lets a snapshot taken by post() keep the handler alive while it runs, even
    // if it removes its own entry.
    entries_.push_back({id, std::move(name), std::make_shared<Handler>(std::move(handler))});
    return ObserverToken{id};
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.id == token.id; });
}

bool NotificationCenter::isRegistered(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
}

void NotificationCenter::post(const std::string& name, Dictionary userInfo) {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e.name == name) targets.emplace_back(e.id, e.handler);
        }
    }
    const Notification note{name, std::move(userInfo)};
    // Handlers run without the lock so that they may add or remove observers.
    for (auto& [id, handler] : targets) {
        // A handler removed by an earlier one in this loop is skipped; one added during the loop
        // waits for the next post.
        if (isRegistered(id)) (*handler)(note);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }));
}

}  // namespace foundation
