#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace foundation {

struct Notification {
    std::string name;
    Dictionary userInfo;
};

// Handle of one registration; pass it to removeObserver().
struct ObserverToken {
    std::uint64_t id = 0;
    bool isValid() const { return id != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
};

// Delivers posted notifications synchronously, on the posting thread, to every
// observer of the name, in the order they registered. An observer removed while a
// post is under way receives nothing more. Any thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    ObserverToken addObserver(std::string name, Handler handler);
    void removeObserver(ObserverToken token);
    void post(const std::string& name, Dictionary userInfo = {});

    std::size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    bool isRegistered(std::uint64_t id) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace foundation
