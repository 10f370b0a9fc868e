/*
 * Turns a storyboard's JSON into a live view controller in two stages. Loading parses the file and
 * checks only its outline: a list of scenes, each with a distinct identifier. Instantiating hands
 * one scene to a SceneBuilder, which makes the views, then the constraints, the outlets and the
 * actions, in that order, because each later step looks up by id what the earlier ones registered.
 * The steps share one table of objects by id, and the first failure ends the work with an error
 * naming the storyboard, the scene and the culprit.
 */
#include "uikit/UIStoryboard.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "uikit/NSCoder.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIControl.h"
#include "uikit/UIView.h"
#include "uikit/UIViewController.h"

namespace uikit {

using foundation::Dictionary;
using foundation::Error;
using foundation::Value;

namespace {

// Reserved name of the scene's view controller in outlets and actions; buildView refuses an
// element that takes it as its id.
constexpr const char* kController = "controller";

template <class T>
using Result = foundation::Expected<T, Error>;

// Null stands both for a missing key and for a value that is not a text. Code that must tell the
// two apart, as buildView does for "properties", calls foundation::find itself and then tests the
// form.
const std::string* stringAt(const Dictionary& d, const std::string& key) {
    const Value* v = foundation::find(d, key);
    return v ? v->string() : nullptr;
}

const Dictionary* dictionaryAt(const Dictionary& d, const std::string& key) {
    const Value* v = foundation::find(d, key);
    return v ? v->dictionary() : nullptr;
}

const foundation::Array* arrayAt(const Dictionary& d, const std::string& key) {
    const Value* v = foundation::find(d, key);
    return v ? v->array() : nullptr;
}

// Matches the exact spelling, case included. "notAnAttribute" is a name a file may write, so an
// unknown name gives nullopt rather than that value.
std::optional<NSLayoutAttribute> attributeNamed(const std::string& name) {
    static const std::map<std::string, NSLayoutAttribute> names = {
        {"left", NSLayoutAttribute::left},       {"right", NSLayoutAttribute::right},
        {"top", NSLayoutAttribute::top},         {"bottom", NSLayoutAttribute::bottom},
        {"leading", NSLayoutAttribute::leading}, {"trailing", NSLayoutAttribute::trailing},
        {"width", NSLayoutAttribute::width},     {"height", NSLayoutAttribute::height},
        {"centerX", NSLayoutAttribute::centerX}, {"centerY", NSLayoutAttribute::centerY},
        {"notAnAttribute", NSLayoutAttribute::notAnAttribute}};
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// An outlet or an action: the element it comes from, what it names there (a property or
// a selector) and where it leads; nothing unless all three are texts.
struct Link {
    // The members refer into the parsed scene and copy nothing, so a Link must not outlive the
    // dictionary it was read from. Here that is an entry of the storyboard's scenes_, which stays
    // put during an instantiation.
    const Dictionary& element;
    const std::string& source;
    const std::string& name;
    const std::string& destination;
};

// Outlets and actions differ only in the key that holds the name: "property" for connectOutlets,
// "selector" for connectActions. The whole element is passed on too, since an action also has an
// optional "event" to read.
std::optional<Link> linkAt(const Value& v, const char* nameKey) {
    const Dictionary* d = v.dictionary();
    if (!d) return std::nullopt;
    const std::string* source = stringAt(*d, "source");
    const std::string* name = stringAt(*d, nameKey);
    const std::string* destination = stringAt(*d, "destination");
    if (!source || !name || !destination) return std::nullopt;
    return Link{*d, *source, *name, *destination};
}

std::optional<UIControlEvent> eventNamed(const std::string& name) {
    if (name == "touchUpInside") return UIControlEvent::touchUpInside;
    if (name == "touchDown") return UIControlEvent::touchDown;
    if (name == "valueChanged") return UIControlEvent::valueChanged;
    return std::nullopt;
}

// The work of one instantiation.
class SceneBuilder {
public:
    // The caller must set controller before any build step runs, because lookups of the name
    // "controller" return that field.
    SceneBuilder(const std::string& storyboard, const std::string& scene,
                 std::shared_ptr<const foundation::Bundle> bundle)
        : storyboard_(storyboard), scene_(scene), bundle_(std::move(bundle)) {}

    // Puts the storyboard and scene names in front of each message, so the steps below describe
    // only the element at fault. It is public because instantiateViewController reports an unknown
    // controller class through it before anything is built.
    Error fail(const std::string& what) const {
        return UIStoryboard::makeError(StoryboardError::badScene,
                                       "storyboard '" + storyboard_ + "', scene '" + scene_ + "': " + what);
    }
    Result<void> failure(const std::string& what) const { return Result<void>::failure(fail(what)); }

    // Builds one element and then, by recursion, its subviews. The id and class are checked first
    // because every later message quotes them. A failure at any depth is passed up unchanged, so
    // the message names the innermost element. The set constrained holds the ids named by the
    // scene's constraints, which have not been built yet at this point.
    Result<std::shared_ptr<UIView>> buildView(const Dictionary& element, std::set<std::string>& constrained) {
        const std::string* id = stringAt(element, "id");
        const std::string* cls = stringAt(element, "class");
        if (!id || id->empty()) return Result<std::shared_ptr<UIView>>::failure(fail("an element has no \"id\""));
        if (!cls) return Result<std::shared_ptr<UIView>>::failure(fail("element '" + *id + "' has no \"class\""));
        // Ids are unique across the whole scene, not just among siblings, since constraints,
        // outlets and actions find objects by id alone.
        if (objects_.count(*id) || *id == kController) {
            return Result<std::shared_ptr<UIView>>::failure(fail("element id '" + *id + "' is used twice"));
        }
        const auto* factory = UIClassRegistry::shared().viewFactory(*cls);
        if (!factory) {
            return Result<std::shared_ptr<UIView>>::failure(
                fail("element '" + *id + "' names the unknown class '" + *cls + "'"));
        }
        Dictionary properties;
        // A missing "properties" means an empty set, but one of another form is refused;
        // dictionaryAt would give null for both and hide the mistake.
        if (const Value* p = foundation::find(element, "properties")) {
            if (!p->dictionary()) {
                return Result<std::shared_ptr<UIView>>::failure(fail("element '" + *id + "': \"properties\" is not an object"));
            }
            properties = *p->dictionary();
        }
        // Must be read before the properties are moved into the coder on the next line.
        const bool setsTranslation = properties.count("translatesAutoresizingMaskIntoConstraints") != 0;
        NSCoder coder(*id, *cls, std::move(properties), bundle_);
        auto view = (*factory)(coder);
        if (!view) {
            return Result<std::shared_ptr<UIView>>::failure(
                fail("class '" + *cls + "' made no view for element '" + *id + "'"));
        }
        // A factory can return a view although some properties did not decode:
        // UIView::initWithCoder notes each problem in the coder and carries on. Such a view is
        // refused here, and the message quotes the first problem noted.
        if (!coder.problems().empty()) {
            return Result<std::shared_ptr<UIView>>::failure(
                fail("element '" + *id + "' (" + *cls + "): " + coder.problems().front()));
        }
        // A view named by a constraint is switched to constraint layout, unless its properties
        // mention the flag, whichever value they give it. With "title" as a constraint's "first"
        // and no such property, the flag becomes false; with the property set to true, it stays
        // true.
        if (constrained.count(*id) && !setsTranslation) view->setTranslatesAutoresizingMaskIntoConstraints(false);

        // Applied after the archived properties, through the same key setter, so a runtime
        // attribute overrides a property with the same key.
        if (const Value* attrs = foundation::find(element, "runtimeAttributes")) {
            if (!attrs->dictionary()) {
                return Result<std::shared_ptr<UIView>>::failure(
                    fail("element '" + *id + "': \"runtimeAttributes\" is not an object"));
            }
            for (const auto& [key, value] : *attrs->dictionary()) {
                switch (view->setValueForKey(key, value)) {
                case KeyValueResult::set: break;
                case KeyValueResult::unknownKey:
                    return Result<std::shared_ptr<UIView>>::failure(
                        fail("element '" + *id + "' (" + *cls + ") has no property '" + key + "'"));
                case KeyValueResult::wrongType:
                    return Result<std::shared_ptr<UIView>>::failure(
                        fail("element '" + *id + "' (" + *cls + "): runtime attribute '" + key +
                             "' has a value of the wrong form"));
                }
            }
        }
        // Registered before the subviews are built, so that a descendant reusing this id is caught
        // as a duplicate. It also puts a parent ahead of its descendants in views_, which is the
        // order awakeFromNib is sent in.
        objects_[*id] = view;
        views_.push_back(view);

        if (const Value* subs = foundation::find(element, "subviews")) {
            if (!subs->array()) {
                return Result<std::shared_ptr<UIView>>::failure(fail("element '" + *id + "': \"subviews\" is not a list"));
            }
            for (const Value& sub : *subs->array()) {
                if (!sub.dictionary()) {
                    return Result<std::shared_ptr<UIView>>::failure(
                        fail("element '" + *id + "': a subview is not an object"));
                }
                auto child = buildView(*sub.dictionary(), constrained);
                if (!child.hasValue()) return child;
                // Subviews are added in file order, each with its own subtree complete, so a later
                // one lies in front of an earlier one.
                view->addSubview(child.value());
            }
        }
        return view;
    }

    // Needs the full view tree, since a constraint may name any element of the scene, in whatever
    // order they appear. Each constraint is made, configured and then activated, so its priority
    // and identifier are in place before it takes effect.
    Result<void> buildConstraints(const foundation::Array& list) {
        for (const Value& v : list) {
            const Dictionary* c = v.dictionary();
            if (!c) return failure("a constraint is not an object");
            const std::string* id = stringAt(*c, "id");
            // The label lets a constraint without an id still be reported, though only as "a
            // constraint".
            const std::string label = id ? "constraint '" + *id + "'" : std::string("a constraint");
            const std::string* first = stringAt(*c, "first");
            const std::string* firstAttr = stringAt(*c, "firstAttribute");
            if (!first || !firstAttr) return failure(label + " needs \"first\" and \"firstAttribute\"");
            // viewNamed also gives null for an id that belongs to something other than a view,
            // such as an earlier constraint, so that is reported as an unknown element too.
            auto firstView = viewNamed(*first);
            if (!firstView) return failure(label + " names the unknown element '" + *first + "'");
            auto fa = attributeNamed(*firstAttr);
            if (!fa) return failure(label + " has the unknown attribute '" + *firstAttr + "'");

            std::shared_ptr<UIView> secondView;
            // Without "second" the constraint keeps a null view and notAnAttribute, the form for a
            // fixed size: "width" equal to constant 44 needs no other element. Once "second" is
            // given, a known "secondAttribute" becomes mandatory.
            NSLayoutAttribute sa = NSLayoutAttribute::notAnAttribute;
            if (const std::string* second = stringAt(*c, "second")) {
                secondView = viewNamed(*second);
                if (!secondView) return failure(label + " names the unknown element '" + *second + "'");
                const std::string* secondAttr = stringAt(*c, "secondAttribute");
                auto a = secondAttr ? attributeNamed(*secondAttr) : std::nullopt;
                if (!a) return failure(label + " needs a known \"secondAttribute\"");
                sa = *a;
            }
            NSLayoutRelation relation = NSLayoutRelation::equal;
            if (const std::string* r = stringAt(*c, "relation")) {
                if (*r == "equal") relation = NSLayoutRelation::equal;
                else if (*r == "lessThanOrEqual") relation = NSLayoutRelation::lessThanOrEqual;
                else if (*r == "greaterThanOrEqual") relation = NSLayoutRelation::greaterThanOrEqual;
                else return failure(label + " has the unknown relation '" + *r + "'");
            }
            // Separates a missing key, which takes the fallback, from a value that is not a
            // number, which gives nullopt and fails the constraint below. An element with just
            // "constant": 40 therefore gets multiplier 1, constant 40 and the required priority.
            auto number = [&](const char* key, double fallback) -> std::optional<double> {
                const Value* n = foundation::find(*c, key);
                if (!n) return fallback;
                return n->number();
            };
            auto multiplier = number("multiplier", 1);
            auto constant = number("constant", 0);
            auto priority = number("priority", NSLayoutConstraint::kRequired);
            if (!multiplier || !constant || !priority) return failure(label + ": a number has the wrong form");
            auto constraint = NSLayoutConstraint::make(firstView, *fa, relation, secondView, sa, *multiplier, *constant);
            constraint->setPriority(static_cast<float>(*priority));
            if (const std::string* ident = stringAt(*c, "identifier")) constraint->setIdentifier(*ident);
            // Stays at the constraint's own default when the key is missing; a value that is not a
            // boolean counts as false.
            if (const Value* archived = foundation::find(*c, "archived")) {
                constraint->setShouldBeArchived(archived->boolean().value_or(false));
            }
            // Active by default: only an explicit false leaves the constraint inactive, and a
            // value of another form counts as true.
            const Value* active = foundation::find(*c, "active");
            if (!active || active->boolean().value_or(true)) constraint->setActive(true);
            // Constraints share the id table with views, so an outlet can lead to one, and an id
            // already taken by an element is refused.
            if (id) {
                if (objects_.count(*id)) return failure("the id '" + *id + "' is used twice");
                objects_[*id] = constraint;
            }
            // Inactive constraints live as long as the scene's objects hold them.
            keep_.push_back(constraint);
        }
        return {};
    }

    // Runs after the constraints so that a destination may be a view, a constraint or the
    // controller. The source must be a responder, because connectOutlet is called on it; the
    // object itself decides whether it has the outlet and whether the target's type fits.
    Result<void> connectOutlets(const foundation::Array& list) {
        for (const Value& v : list) {
            const auto link = linkAt(v, "property");
            if (!link) return failure("an outlet needs \"source\", \"property\" and \"destination\"");
            const std::string& property = link->name;
            auto owner = responderNamed(link->source);
            if (!owner) return failure("outlet '" + property + "' has the unknown source '" + link->source + "'");
            auto target = objectNamed(link->destination);
            if (!target) {
                return failure("outlet '" + property + "' names the unknown destination '" + link->destination + "'");
            }
            switch (owner->connectOutlet(property, target)) {
            case UIResponder::ConnectResult::connected: break;
            case UIResponder::ConnectResult::unknownOutlet:
                return failure("class '" + owner->className() + "' has no outlet '" + property + "'");
            case UIResponder::ConnectResult::wrongType:
                return failure("outlet '" + property + "' of class '" + owner->className() + "' cannot hold '" +
                               link->destination + "'");
            }
        }
        return {};
    }

    // The source must be a control and the destination a responder, both looked up in the same
    // table as for outlets.
    Result<void> connectActions(const foundation::Array& list) {
        for (const Value& v : list) {
            const auto link = linkAt(v, "selector");
            if (!link) return failure("an action needs \"source\", \"selector\" and \"destination\"");
            const std::string& selector = link->name;
            auto control = std::dynamic_pointer_cast<UIControl>(objectNamed(link->source));
            if (!control) {
                return failure("action '" + selector + "' has a source '" + link->source + "' that is not a control");
            }
            auto target = responderNamed(link->destination);
            if (!target) {
                return failure("action '" + selector + "' names the unknown destination '" + link->destination + "'");
            }
            // Checked while building, so a misspelt selector fails the instantiation instead of
            // showing up at the first touch.
            if (!target->respondsToAction(selector)) {
                return failure("class '" + target->className() + "' has no action '" + selector + "'");
            }
            // A missing "event" means touchUpInside. That default is a known name, so eventNamed
            // can fail only when the file gave a name, and eventName is not null in the message
            // below.
            const std::string* eventName = stringAt(link->element, "event");
            auto event = eventNamed(eventName ? *eventName : "touchUpInside");
            if (!event) return failure("action '" + selector + "' has the unknown event '" + *eventName + "'");
            control->addTarget(target, selector, *event);
        }
        return {};
    }

    // Set by instantiateViewController rather than the constructor, since the builder is needed
    // earlier to report an unknown class.
    std::shared_ptr<UIViewController> controller;
    // Every view in the order it was made, parents before their subviews; used to send
    // awakeFromNib.
    std::vector<std::shared_ptr<UIView>> views_;
    // Holds each constraint, active or not, until instantiateViewController hands them to the
    // controller.
    std::vector<std::shared_ptr<NSLayoutConstraint>> keep_;

private:
    // The single lookup behind viewNamed and responderNamed, which narrow its result with a cast.
    // Null means an unknown id here, and in those two also an object of another kind, so callers
    // need just one test.
    std::shared_ptr<foundation::Object> objectNamed(const std::string& name) const {
        if (name == kController) return controller;
        auto it = objects_.find(name);
        return it == objects_.end() ? nullptr : it->second;
    }
    std::shared_ptr<UIView> viewNamed(const std::string& name) const {
        return std::dynamic_pointer_cast<UIView>(objectNamed(name));
    }
    std::shared_ptr<UIResponder> responderNamed(const std::string& name) const {
        return std::dynamic_pointer_cast<UIResponder>(objectNamed(name));
    }

    std::string storyboard_;
    std::string scene_;
    std::shared_ptr<const foundation::Bundle> bundle_;
    // Views and constraints by id. The controller is not in it; objectNamed answers for it
    // separately.
    std::map<std::string, std::shared_ptr<foundation::Object>> objects_;
};

// The ids every constraint of a scene names.
std::set<std::string> constrainedIds(const Dictionary& scene) {
    // Collected before the views are built, because buildView needs to know which ones constraints
    // will place. Malformed entries are skipped without an error, as buildConstraints goes through
    // the same list later and reports them.
    std::set<std::string> ids;
    if (const foundation::Array* list = arrayAt(scene, "constraints")) {
        for (const Value& v : *list) {
            if (const Dictionary* c = v.dictionary()) {
                if (const std::string* f = stringAt(*c, "first")) ids.insert(*f);
                if (const std::string* s = stringAt(*c, "second")) ids.insert(*s);
            }
        }
    }
    return ids;
}

}  // namespace

Error UIStoryboard::makeError(StoryboardError code, const std::string& message) {
    return Error{kStoryboardErrorDomain, static_cast<std::int64_t>(code),
                 {{foundation::kLocalizedDescriptionKey, Value(message)}}};
}

// Returns a storyboard only when each scene is an object with a distinct text identifier; the rest
// of a scene is checked when it is instantiated. A storyboard with one broken scene can therefore
// be loaded and its other scenes used.
foundation::Expected<std::shared_ptr<UIStoryboard>, Error> UIStoryboard::load(
    const std::string& name, std::shared_ptr<const foundation::Bundle> bundle) {
    using R = foundation::Expected<std::shared_ptr<UIStoryboard>, Error>;
    if (!bundle) return R::failure(makeError(StoryboardError::notFound, "no bundle given for storyboard '" + name + "'"));
    auto path = bundle->pathForResource(name, "storyboard.json");
    if (!path) {
        return R::failure(makeError(StoryboardError::notFound, "storyboard '" + name + "' not found in " +
                                                                   bundle->bundlePath().string()));
    }
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    auto json = Value::parseJSON(text.str(), &why);
    if (!json || !json->dictionary()) {
        // The parser has no reason to give when the text is valid JSON but not an object, such as
        // a list; the message then ends in "?".
        return R::failure(makeError(StoryboardError::malformed,
                                    "storyboard '" + name + "' is not a JSON object: " + (why.empty() ? "?" : why)));
    }
    const foundation::Array* scenes = arrayAt(*json->dictionary(), "scenes");
    if (!scenes) return R::failure(makeError(StoryboardError::malformed, "storyboard '" + name + "' has no \"scenes\" list"));
    // The constructor is private, which rules out make_shared. Shared ownership is needed because
    // instantiateViewController calls shared_from_this.
    std::shared_ptr<UIStoryboard> storyboard(new UIStoryboard());
    storyboard->name_ = name;
    storyboard->bundle_ = std::move(bundle);
    std::set<std::string> seen;
    for (const Value& s : *scenes) {
        const Dictionary* d = s.dictionary();
        const std::string* id = d ? stringAt(*d, "identifier") : nullptr;
        if (!id) return R::failure(makeError(StoryboardError::malformed, "storyboard '" + name + "': a scene has no identifier"));
        // insert reports false for an identifier already seen. Refusing it here means that the
        // lookup by identifier has at most one match.
        if (!seen.insert(*id).second) {
            return R::failure(makeError(StoryboardError::malformed,
                                        "storyboard '" + name + "': scene '" + *id + "' appears twice"));
        }
        storyboard->scenes_.push_back(*d);
    }
    return storyboard;
}

std::vector<std::string> UIStoryboard::sceneIdentifiers() const {
    std::vector<std::string> ids;
    // The pointer is followed without a test because load accepts no scene without a text
    // identifier; instantiateViewController relies on the same rule.
    for (const auto& s : scenes_) ids.push_back(*stringAt(s, "identifier"));
    return ids;
}

// Works on a controller and views that nobody else has been given yet, so an early return simply
// drops what was built so far. The controller receives its root view only after every step has
// succeeded.
foundation::Expected<std::shared_ptr<UIViewController>, Error> UIStoryboard::instantiateViewController(
    const std::string& identifier) {
    using R = foundation::Expected<std::shared_ptr<UIViewController>, Error>;
    assertMainThread("UIStoryboard::instantiateViewController");
    const Dictionary* scene = nullptr;
    for (const auto& s : scenes_) {
        if (*stringAt(s, "identifier") == identifier) scene = &s;
    }
    if (!scene) {
        return R::failure(makeError(StoryboardError::unknownScene,
                                    "storyboard '" + name_ + "' has no scene '" + identifier + "'"));
    }
    SceneBuilder builder(name_, identifier, bundle_);
    const std::string* cls = stringAt(*scene, "class");
    const auto* factory = cls ? UIClassRegistry::shared().controllerFactory(*cls) : nullptr;
    if (!factory) {
        return R::failure(builder.fail("the view controller class '" + (cls ? *cls : std::string("(none)")) +
                                       "' is unknown"));
    }
    builder.controller = (*factory)();

    std::shared_ptr<UIView> root;
    if (const Dictionary* view = dictionaryAt(*scene, "view")) {
        // Gathers the ids from the whole scene first, since a view's layout flag is decided while
        // it is being made.
        auto constrained = constrainedIds(*scene);
        auto built = builder.buildView(*view, constrained);
        if (!built.hasValue()) return R::failure(built.error());
        root = built.value();
        // The root view fills its screen; it is never placed by constraints.
        root->setTranslatesAutoresizingMaskIntoConstraints(true);
    }
    // Views, constraints, outlets, actions: an outlet may lead to a constraint and a constraint to
    // any view, so this order must stay. A missing section, or one that is not a list, is passed
    // over.
    if (const foundation::Array* list = arrayAt(*scene, "constraints")) {
        if (auto done = builder.buildConstraints(*list); !done.hasValue()) return R::failure(done.error());
    }
    if (const foundation::Array* list = arrayAt(*scene, "outlets")) {
        if (auto done = builder.connectOutlets(*list); !done.hasValue()) return R::failure(done.error());
    }
    if (const foundation::Array* list = arrayAt(*scene, "actions")) {
        if (auto done = builder.connectActions(*list); !done.hasValue()) return R::failure(done.error());
    }
    // Done before awakeFromNib below, so the controller already has its view when those calls
    // arrive. A scene without "view" leaves the controller without one from here.
    if (root) builder.controller->setView(root);
    // The controller keeps the scene's constraints, so that one deactivated later
    // (and so no longer held by its view) is still there to activate again.
    builder.controller->sceneObjects_.assign(builder.keep_.begin(), builder.keep_.end());
    builder.controller->storyboard_ = shared_from_this();
    // Sent last, when hierarchy, constraints, outlets and actions are all in place, so an override
    // may use any of them. Views come first, each ahead of its subviews, and the controller after
    // them.
    for (const auto& v : builder.views_) v->awakeFromNib();
    builder.controller->awakeFromNib();
    return builder.controller;
}

}  // namespace uikit
