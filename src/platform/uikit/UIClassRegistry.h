#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "uikit/UIView.h"

namespace uikit {

class NSCoder;
class UIViewController;

// The classes a storyboard may name, by name. The platform's view classes are
// registered from the start; a library registers its own once, at load:
//
//   UIKIT_REGISTER_VIEW(PortholeView);
//   UIKIT_REGISTER_VIEW_CONTROLLER(LMFaceViewController);
//
// A view class is made through its archive initialiser (UIView::decode<T>); a view
// controller through its default constructor. Registration is safe from static
// initialisers; lookups are for the main thread.
class UIClassRegistry {
public:
    using ViewFactory = std::function<std::shared_ptr<UIView>(const NSCoder&)>;
    using ControllerFactory = std::function<std::shared_ptr<UIViewController>()>;

    static UIClassRegistry& shared();

    void registerView(const std::string& name, ViewFactory factory);
    void registerViewController(const std::string& name, ControllerFactory factory);

    template <class T>
    bool registerView(const std::string& name) {
        registerView(name, [](const NSCoder& coder) -> std::shared_ptr<UIView> { return UIView::decode<T>(coder); });
        return true;
    }
    template <class T>
    bool registerViewController(const std::string& name) {
        registerViewController(name, []() -> std::shared_ptr<UIViewController> { return std::make_shared<T>(); });
        return true;
    }

    const ViewFactory* viewFactory(const std::string& name) const;
    const ControllerFactory* controllerFactory(const std::string& name) const;

private:
    UIClassRegistry();

    mutable std::mutex mutex_;
    std::map<std::string, ViewFactory> views_;
    std::map<std::string, ControllerFactory> controllers_;
};

}  // namespace uikit

#define UIKIT_REGISTER_VIEW(Class)                                   \
    [[maybe_unused]] static const bool kUIKitRegistered_##Class =    \
        ::uikit::UIClassRegistry::shared().registerView<Class>(#Class)
#define UIKIT_REGISTER_VIEW_CONTROLLER(Class)                        \
    [[maybe_unused]] static const bool kUIKitRegistered_##Class =    \
        ::uikit::UIClassRegistry::shared().registerViewController<Class>(#Class)
