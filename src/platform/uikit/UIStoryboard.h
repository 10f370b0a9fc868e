#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "foundation/Value.h"

namespace uikit {

class UIViewController;

// The error domain of storyboard failures; the description names what was wrong.
inline constexpr const char* kStoryboardErrorDomain = "UIStoryboard";
enum class StoryboardError : std::int64_t { notFound = 1, malformed = 2, unknownScene = 3, badScene = 4 };

// A storyboard: the file "<name>.storyboard.json" of a bundle, with one scene per
// screen by identifier. Instantiating a scene makes its view controller and its
// view hierarchy from the class registry (UIClassRegistry), runs each view's
// archive initialiser with the element's properties, applies the user-defined
// runtime attributes, makes and activates the constraints, connects the outlets
// (weakly) and the actions by name, then sends awakeFromNib to every view and to
// the controller. Everything is checked before the scene is handed out: an
// unknown class, element, outlet, action, property or malformed value fails the
// instantiation with a message naming it. The controller's viewDidLoad runs on
// first use of its view. Main thread only.
//
// File layout:
//   {"scenes": [{
//      "identifier": "LMFaceViewController", "class": "LMFaceViewController",
//      "view": {"id": "root", "class": "UIView", "properties": {"frame": [0,0,375,812]},
//               "subviews": [{"id": "title", "class": "UILabel",
//                             "properties": {"frame": [20,40,335,30], "text": "Face Capture"},
//                             "runtimeAttributes": {"layer.cornerRadius": 4}}]},
//      "constraints": [{"id": "titleTop", "first": "title", "firstAttribute": "top",
//                       "relation": "equal", "second": "root", "secondAttribute": "top",
//                       "multiplier": 1, "constant": 40, "priority": 1000,
//                       "identifier": "titleTop", "active": true, "archived": true}],
//      "outlets": [{"source": "controller", "property": "titleLabel", "destination": "title"}],
//      "actions": [{"source": "close", "event": "touchUpInside",
//                   "destination": "controller", "selector": "closeTapped:"}]}]}
// "controller" names the scene's view controller; every other name is an element
// or constraint id. Views named by a constraint are laid out by constraints unless
// their properties say otherwise.
//
//   auto storyboard = uikit::UIStoryboard::load("Preview", bundle);
//   auto screen = storyboard.value()->instantiate<MyScreen>("MyScreen");
class UIStoryboard : public foundation::Object, public std::enable_shared_from_this<UIStoryboard> {
public:
    static foundation::Expected<std::shared_ptr<UIStoryboard>, foundation::Error> load(
        const std::string& name, std::shared_ptr<const foundation::Bundle> bundle);

    std::vector<std::string> sceneIdentifiers() const;

    foundation::Expected<std::shared_ptr<UIViewController>, foundation::Error> instantiateViewController(
        const std::string& identifier);

    // As instantiateViewController, and fails when the scene's class is not a T.
    template <class T>
    foundation::Expected<std::shared_ptr<T>, foundation::Error> instantiate(const std::string& identifier) {
        auto made = instantiateViewController(identifier);
        if (!made.hasValue()) return foundation::Expected<std::shared_ptr<T>, foundation::Error>::failure(made.error());
        auto typed = std::dynamic_pointer_cast<T>(made.value());
        if (!typed) {
            return foundation::Expected<std::shared_ptr<T>, foundation::Error>::failure(
                makeError(StoryboardError::badScene, "scene '" + identifier + "' of storyboard '" + name_ +
                                                         "' does not make the expected class"));
        }
        return typed;
    }

    static foundation::Error makeError(StoryboardError code, const std::string& message);

private:
    UIStoryboard() = default;

    std::string name_;
    std::shared_ptr<const foundation::Bundle> bundle_;
    std::vector<foundation::Dictionary> scenes_;
};

}  // namespace uikit
