/*
 * Looks up outlets and actions by name in the tables that subclasses fill through registerOutlet()
 * and registerAction(), and provides the main-thread check.
 */
#include "uikit/UIResponder.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/RunLoop.h"

namespace uikit {

UIResponder::~UIResponder() = default;

UIResponder::ConnectResult UIResponder::connectOutlet(const std::string& name,
                                                     const std::shared_ptr<foundation::Object>& destination) {
    auto it = outlets_.find(name);
    if (it == outlets_.end()) return ConnectResult::unknownOutlet;
    // A null destination clears the outlet and counts as connected; an object of another type
    // leaves the outlet as it was.
    return it->second.connect(destination) ? ConnectResult::connected : ConnectResult::wrongType;
}

std::shared_ptr<foundation::Object> UIResponder::outletValue(const std::string& name) const {
    auto it = outlets_.find(name);
    // An unknown name and an outlet whose object is gone both give null.
    return it == outlets_.end() ? nullptr : it->second.read();
}

bool UIResponder::performAction(const std::string& selector, const Sender& sender) {
    auto it = actions_.find(selector);
    if (it == actions_.end()) return false;
    // A copy: the action may replace the table's entries or release this object's owner.
    Action action = it->second;
    action(sender);
    return true;
}

// With NDEBUG defined the body is empty, which leaves the parameter unused.
void assertMainThread([[maybe_unused]] const char* what) {
#ifndef NDEBUG
    if (!foundation::RunLoop::isMainThread()) {
        std::fprintf(stderr, "uikit: %s called off the main thread\n", what);
        std::abort();
    }
#endif
}

}  // namespace uikit
