#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace uikit {

// The common base of views and view controllers: shared_ptr-owned objects that
// the storyboard loader can wire by name. A class declares its outlets (weak
// references, filled from a scene) and its actions (selectors a control sends)
// in its constructor; the loader then connects them and fails, naming the
// outlet or selector, when a scene asks for one the class does not have.
// Main thread only, like everything that touches views.
//
//   class MyScreen : public uikit::UIViewController {
//   public:
//       MyScreen() {
//           registerOutlet("titleLabel", titleLabel);
//           registerAction("closeTapped:", [this](const auto&) { close(); });
//       }
//       std::weak_ptr<uikit::UILabel> titleLabel;
//   };
class UIResponder : public foundation::Object, public std::enable_shared_from_this<UIResponder> {
public:
    using Sender = std::shared_ptr<foundation::Object>;
    using Action = std::function<void(const Sender& sender)>;

    enum class ConnectResult { connected, unknownOutlet, wrongType };

    ~UIResponder() override;

    // The class's name as the storyboard writes it ("UILabel", "PortholeView").
    virtual std::string className() const = 0;

    // Stores a weak reference to destination in the named outlet.
    ConnectResult connectOutlet(const std::string& name, const std::shared_ptr<foundation::Object>& destination);
    // What the named outlet refers to now (a screen may have replaced it since the scene
    // connected it); none when it is empty or the class has no outlet of that name.
    std::shared_ptr<foundation::Object> outletValue(const std::string& name) const;

    bool respondsToAction(const std::string& selector) const { return actions_.count(selector) != 0; }
    // Runs the action; false when the class has none of that name.
    bool performAction(const std::string& selector, const Sender& sender);

    // Called by the storyboard loader once the whole scene is made and wired.
    virtual void awakeFromNib() {}

protected:
    UIResponder() = default;

    template <class T>
    void registerOutlet(const std::string& name, std::weak_ptr<T>& slot) {
        outlets_[name].connect = [&slot](const std::shared_ptr<foundation::Object>& object) {
            if (!object) {
                slot.reset();
                return true;
            }
            auto typed = std::dynamic_pointer_cast<T>(object);
            if (!typed) return false;
            slot = typed;
            return true;
        };
        outlets_[name].read = [&slot] { return std::dynamic_pointer_cast<foundation::Object>(slot.lock()); };
    }
    void registerAction(const std::string& selector, Action action) { actions_[selector] = std::move(action); }

private:
    struct Outlet {
        std::function<bool(const std::shared_ptr<foundation::Object>&)> connect;
        std::function<std::shared_ptr<foundation::Object>()> read;
    };
    std::map<std::string, Outlet> outlets_;
    std::map<std::string, Action> actions_;
};

// Asserts (in debug builds) that the caller is on the main thread; views and view
// controllers are not thread-safe.
void assertMainThread(const char* what);

}  // namespace uikit
