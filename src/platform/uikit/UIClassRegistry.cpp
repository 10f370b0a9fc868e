/*
 * Maps storyboard class names to the functions that make their objects. The built-in classes are
 * added when the registry is first used, and others join through the register calls; lookups then
 * hand out pointers to the stored factories. One mutex guards both maps.
 */
#include "uikit/UIClassRegistry.h"

#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIViewController.h"
#include "uikit/UIVisualEffectView.h"

namespace uikit {

UIClassRegistry& UIClassRegistry::shared() {
    // Created on first use, so static initialisers can register classes in whatever order they
    // run. It is never deleted.
    static auto* registry = new UIClassRegistry();
    return *registry;
}

UIClassRegistry::UIClassRegistry() {
    // Needs no lock, as no other thread can reach the registry until its constructor has finished.
    auto add = [this](const std::string& name, ViewFactory f) { views_[name] = std::move(f); };
    add("UIView", [](const NSCoder& c) -> std::shared_ptr<UIView> { return UIView::decode<UIView>(c); });
    add("UILabel", [](const NSCoder& c) -> std::shared_ptr<UIView> { return UIView::decode<UILabel>(c); });
    add("UIButton", [](const NSCoder& c) -> std::shared_ptr<UIView> { return UIView::decode<UIButton>(c); });
    add("UIImageView", [](const NSCoder& c) -> std::shared_ptr<UIView> { return UIView::decode<UIImageView>(c); });
    add("UIActivityIndicatorView",
        [](const NSCoder& c) -> std::shared_ptr<UIView> { return UIView::decode<UIActivityIndicatorView>(c); });
    add("UIVisualEffectView",
        [](const NSCoder& c) -> std::shared_ptr<UIView> { return UIView::decode<UIVisualEffectView>(c); });
    controllers_["UIViewController"] = [] { return std::make_shared<UIViewController>(); };
}

void UIClassRegistry::registerView(const std::string& name, ViewFactory factory) {
    std::lock_guard lock(mutex_);
    // Registering a name again replaces its factory, built-in ones included.
    views_[name] = std::move(factory);
}

void UIClassRegistry::registerViewController(const std::string& name, ControllerFactory factory) {
    std::lock_guard lock(mutex_);
    controllers_[name] = std::move(factory);
}

const UIClassRegistry::ViewFactory* UIClassRegistry::viewFactory(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = views_.find(name);
    // The pointer outlives the lock because map entries do not move and none is erased.
    // Registering the same name again changes the function it points to.
    return it == views_.end() ? nullptr : &it->second;
}

const UIClassRegistry::ControllerFactory* UIClassRegistry::controllerFactory(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = controllers_.find(name);
    return it == controllers_.end() ? nullptr : &it->second;
}

}  // namespace uikit
