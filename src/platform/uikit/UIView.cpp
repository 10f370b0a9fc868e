/*
 * Implements the view tree with its layout, hit testing, animation and setting of properties by
 * key. A parent owns its subviews and a subview refers back weakly; changes to the tree go through
 * insertSubview and removeFromSuperview, which keep both sides in step and send the move notices.
 * Layout requests set a flag and ask the window for a pass, which later walks the tree. Animated
 * setters store the final value at once and record a separate animation, from which the
 * presentation getters work out what to show at the current run loop time.
 */
#include "uikit/UIView.h"

#include <algorithm>
#include <cmath>

#include "foundation/RunLoop.h"
#include "uikit/LayoutSolver.h"
#include "uikit/NSCoder.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace uikit {

using foundation::Value;
using graphics::CGFloat;
using graphics::CGRect;

// One property change shown over time.
struct UIView::Animation {
    // Only the pair of values that matches property is used when the animation is shown; the other
    // pair is carried along unread.
    enum class Property { alpha, transform } property;
    CGFloat fromAlpha = 1, toAlpha = 1;
    CGAffineTransform fromTransform, toTransform;
    // Start is a run loop time with the delay already added, not the moment of the animate() call.
    foundation::Duration start{};
    foundation::Duration duration{};
    // Present while the animation is in play. It is reset on completion or cancellation, and both
    // hasRunningAnimations and removeAllAnimations read it that way.
    std::shared_ptr<struct AnimationGroup> group;
};

// The changes of one animate() call and its completion.
struct AnimationGroup {
    std::function<void(bool)> completion;
    // Weak, because the views own their animations. One replaced by a newer change, or whose view
    // is gone, expires here and no longer counts as a member in play.
    std::vector<std::weak_ptr<UIView::Animation>> members;
    std::shared_ptr<foundation::Timer> timer;
    // The value passed to the completion; removeAllAnimations turns it false.
    bool finished = true;
    bool done = false;
};

// Gathers the animation bookkeeping that needs the private parts of UIView.
struct AnimationSupport {
    struct Context {
        std::shared_ptr<AnimationGroup> group;
        foundation::Duration start;
        foundation::Duration duration;
    };
    // The animate() calls whose blocks are running now, innermost last. Nested calls each push
    // their own context, and a change belongs to the last one. It has no lock and relies on the
    // main thread checks of its callers.
    static std::vector<Context>& stack() {
        static std::vector<Context> s;
        return s;
    }

    // Smooth start and stop: 0, 0.5 and 1 map to themselves, while 0.25 gives 0.0625 * 2.5 =
    // 0.15625, behind a linear course.
    static double eased(double t) { return t * t * (3 - 2 * t); }

    // Ranges from 0 to 1. It stays 0 throughout the delay, so the old value remains visible until
    // the start, and a zero duration gives 1 before the division could be reached.
    static double progress(const UIView::Animation& a) {
        const auto now = foundation::RunLoop::main().now();
        if (now <= a.start) return 0;
        if (a.duration.count() <= 0) return 1;
        return eased(std::min(1.0, foundation::toSeconds(now - a.start) / foundation::toSeconds(a.duration)));
    }

    // Ends a group once, whether its timer fired, its last member was cancelled or it had nothing
    // to animate. The group is taken by value so that it survives while the references to it are
    // dropped below.
    static void complete(std::shared_ptr<AnimationGroup> group) {
        if (group->done) return;
        group->done = true;
        if (group->timer) group->timer->invalidate();
        // The timer's callback holds the group and the group holds the timer; letting go of the
        // timer breaks that cycle.
        group->timer.reset();
        for (auto& weak : group->members) {
            auto anim = weak.lock();
            if (!anim) continue;
            anim->group.reset();
        }
        if (auto completion = std::move(group->completion)) {
            const bool finished = group->finished;
            // Posted rather than called, so the completion does not run inside animate() or
            // removeAllAnimations(), where it could change views in mid-operation.
            foundation::RunLoop::main().post([completion, finished] { completion(finished); });
        }
    }

    // Records a change made inside an animations block; false outside one.
    static bool record(UIView& view, UIView::Animation::Property property, CGFloat fromAlpha, CGFloat toAlpha,
                       CGAffineTransform fromT, CGAffineTransform toT) {
        auto& s = stack();
        if (s.empty()) return false;
        Context& ctx = s.back();
        auto anim = std::make_shared<UIView::Animation>();
        anim->property = property;
        anim->fromAlpha = fromAlpha;
        anim->toAlpha = toAlpha;
        anim->fromTransform = fromT;
        anim->toTransform = toT;
        anim->start = ctx.start;
        anim->duration = ctx.duration;
        anim->group = ctx.group;
        // A newer animation of the same property takes over what is shown; the older
        // one's completion still runs at its time, as finished.
        auto& list = view.animations_;
        // Leaves at most one animation per property in a view's list, which lets the presentation
        // getters stop at the first match.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& a) { return a->property == property; }),
                   list.end());
        list.push_back(anim);
        ctx.group->members.push_back(anim);
        return true;
    }
};

UIView::UIView() : UIView(CGRect{}) {}

// The layer gets bounds() rather than the frame, here and in setFrame.
UIView::UIView(CGRect frame) : frame_(frame), layer_(std::make_shared<CALayer>()) {
    layer_->setFrame(bounds());
}

UIView::~UIView() {
    // The subviews outlive this view only when someone else holds them; they then
    // have no superview.
    for (auto& s : subviews_) s->superview_.reset();
}

// Notes problems in the coder instead of stopping at the first and returns true regardless; the
// storyboard's buildView looks at the noted problems and refuses the view.
bool UIView::initWithCoder(const NSCoder& coder) {
    setAccessibilityIdentifier(coder.elementId());
    // Every archived property goes through the most derived class's key setter, so
    // a subclass's own properties decode like the base's.
    for (const auto& [key, value] : coder.properties()) {
        switch (setValueForKey(key, value)) {
        case KeyValueResult::set: break;
        case KeyValueResult::unknownKey: coder.noteProblem(key, "a property of " + coder.className()); break;
        case KeyValueResult::wrongType: coder.noteProblem(key, "a value of another form"); break;
        }
    }
    return true;
}

void UIView::setFrame(CGRect frame) {
    assertMainThread("UIView::setFrame");
    // Compared before the frame is replaced. A mere move leaves the subviews' layout valid, as
    // their frames are relative to this view, so only a new size asks for a pass.
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    layer_->setFrame(bounds());
    if (resized) setNeedsLayout();
}

void UIView::setTransform(CGAffineTransform t) {
    assertMainThread("UIView::setTransform");
    // The start value is what is shown at this moment, so a change made halfway through an
    // animation continues from there without a jump. It must be read before transform_ is
    // replaced, since presentationTransform falls back on that field.
    AnimationSupport::record(*this, Animation::Property::transform, alpha_, alpha_, presentationTransform(), t);
    transform_ = t;
}

void UIView::setAlpha(CGFloat alpha) {
    assertMainThread("UIView::setAlpha");
    // Clamped before recording, so an animation does not head for a value the view cannot hold:
    // 1.5 becomes 1 in both places.
    alpha = std::clamp(alpha, 0.0, 1.0);
    AnimationSupport::record(*this, Animation::Property::alpha, presentationAlpha(), alpha, transform_, transform_);
    alpha_ = alpha;
}

// Blends the six matrix entries one by one between start and end. A finished animation may still
// be in the list; its progress of 1 ends the search and the stored transform is returned.
CGAffineTransform UIView::presentationTransform() const {
    for (const auto& a : animations_) {
        if (a->property != Animation::Property::transform) continue;
        const double p = AnimationSupport::progress(*a);
        if (p >= 1) break;
        auto lerp = [p](CGFloat x, CGFloat y) { return x + (y - x) * p; };
        const auto& f = a->fromTransform;
        const auto& t = a->toTransform;
        return {lerp(f.a, t.a), lerp(f.b, t.b), lerp(f.c, t.c), lerp(f.d, t.d), lerp(f.tx, t.tx), lerp(f.ty, t.ty)};
    }
    return transform_;
}

CGFloat UIView::presentationAlpha() const {
    for (const auto& a : animations_) {
        if (a->property != Animation::Property::alpha) continue;
        const double p = AnimationSupport::progress(*a);
        if (p >= 1) break;
        // Fading from 1 to 0, halfway through the duration the progress is 0.5 and so is the alpha
        // shown, while alpha_ has been 0 since the setter ran.
        return a->fromAlpha + (a->toAlpha - a->fromAlpha) * p;
    }
    return alpha_;
}

void UIView::setHidden(bool hidden) { hidden_ = hidden; }

void UIView::setBackgroundColor(std::optional<graphics::UIColor> color) { layer_->backgroundColor = color; }

// Takes the nearest colour set on the way up the tree, and a standard blue when no ancestor has
// one.
graphics::UIColor UIView::tintColor() const {
    if (tintColor_) return *tintColor_;
    if (auto s = superview()) return s->tintColor();
    return graphics::UIColor(0, 122 / 255.0, 1, 1);
}

void UIView::setTintColor(std::optional<graphics::UIColor> color) {
    tintColor_ = color;
    // Descendants with a tint of their own do not see the change, nor do theirs.
    const std::function<void(UIView&)> tell = [&tell](UIView& v) {
        v.tintColorDidChange();
        // Walks a copy, since tintColorDidChange may be overridden to add or remove subviews.
        for (const auto& sub : std::vector<std::shared_ptr<UIView>>(v.subviews_)) {
            if (!sub->tintColor_) tell(*sub);
        }
    };
    tell(*this);
}

// Hierarchy.

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, subviews_.size()); }

// Adds a view or moves it from its present parent. A null view, this view itself and any of its
// ancestors are ignored; accepting an ancestor would close a loop that upward walks such as
// window() could not leave. This view must already be owned by a shared_ptr, because
// shared_from_this is used for the back link.
void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index) {
    assertMainThread("UIView::insertSubview");
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    auto keep = view;  // removeFromSuperview may drop the last other reference
    // Read before the view is detached; afterwards the old window could no longer be found from
    // it, and the comparison below decides whether to notify.
    const auto oldWindow = view->window();
    if (auto old = view->superview()) {
        auto& list = old->subviews_;
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
        if (old.get() == this) index = std::min(index, subviews_.size());
    }
    // The index counts positions after the view has left its old place. With A, B, C, moving A to
    // index 3 finds two views left, so 3 becomes 2 and the order is B, C, A.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = std::static_pointer_cast<UIView>(shared_from_this());
    view->didMoveToSuperview();
    if (view->window() != oldWindow) view->notifyMovedToWindow();
    setNeedsLayout();
}

void UIView::removeFromSuperview() {
    assertMainThread("UIView::removeFromSuperview");
    auto parent = superview();
    if (!parent) return;
    // Erasing from the parent's list may drop the last other owner, and this view still has
    // notices to send.
    auto keep = std::static_pointer_cast<UIView>(shared_from_this());
    // Must be read while the view is still attached. Without a window before, there is no change
    // of window to report.
    const bool hadWindow = window() != nullptr;
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    superview_.reset();
    didMoveToSuperview();
    if (hadWindow) notifyMovedToWindow();
    parent->setNeedsLayout();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // The end of the list is the front. Bringing A forward in A, B, C rotates it past the others
    // to give B, C, A, which keeps their order; sendSubviewToBack does the reverse.
    std::rotate(it, it + 1, subviews_.end());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    std::rotate(subviews_.begin(), it, it + 1);
}

// Starts from the superview, so a view does not count as its own descendant; insertSubview tests
// for that case separately.
bool UIView::isDescendantOf(const UIView& view) const {
    for (auto v = superview(); v; v = v->superview()) {
        if (v.get() == &view) return true;
    }
    return false;
}

std::shared_ptr<UIWindow> UIView::window() const {
    // Raw walk: views call this while they are being made, before a shared_ptr owns them.
    std::shared_ptr<UIView> keep;
    const UIView* root = this;
    while (auto s = root->superview_.lock()) {
        keep = s;
        root = s.get();
    }
    const auto* window = dynamic_cast<const UIWindow*>(root);
    if (!window) return nullptr;
    // Gives null when the topmost view is not a window, and also while a window is not yet owned
    // by a shared_ptr, where shared_from_this would throw.
    return std::static_pointer_cast<UIWindow>(std::const_pointer_cast<UIResponder>(window->weak_from_this().lock()));
}

// Searches depth first and tests a view before its subviews, so among equal identifiers the
// outermost on the first matching branch wins.
std::shared_ptr<UIView> UIView::viewWithIdentifier(const std::string& id) {
    if (accessibilityIdentifier_ == id) return std::static_pointer_cast<UIView>(shared_from_this());
    for (auto& s : subviews_) {
        if (auto found = s->viewWithIdentifier(id)) return found;
    }
    return nullptr;
}

void UIView::notifyMovedToWindow() {
    didMoveToWindow();
    // A layout request made without a window only set the flag, as there was nobody to schedule a
    // pass. It is repeated here now that there may be one.
    if (needsLayout_) setNeedsLayout();
    // A copy, because didMoveToWindow overrides may change the list during the walk.
    auto copy = subviews_;
    for (auto& s : copy) s->notifyMovedToWindow();
}

// Adds up frame origins only; transforms play no part. A null target means the coordinates of the
// topmost view.
CGRect UIView::convertRect(CGRect rect, const UIView* view) const {
    // Both into root coordinates, then into the target's.
    auto originInRoot = [](const UIView* v) {
        graphics::CGPoint p{0, 0};
        for (; v; v = v->superview_.lock().get()) {
            // The topmost view's own origin is left out, since its coordinate space is the common
            // one. A view at (20, 40) in a container at (10, 100) directly under the root starts
            // at (30, 140).
            if (!v->superview_.lock()) break;
            p.x += v->frame_.origin.x;
            p.y += v->frame_.origin.y;
        }
        return p;
    };
    const auto from = originInRoot(this);
    const auto to = view ? originInRoot(view) : graphics::CGPoint{0, 0};
    return rect.offsetBy(from.x - to.x, from.y - to.y);
}

// Layout.

void UIView::setNeedsLayout() {
    needsLayout_ = true;
    if (auto w = window()) w->scheduleLayoutPass();
}

// Lays out now instead of waiting for the window's pass, covering this view and those below it but
// no ancestor.
void UIView::layoutIfNeeded() {
    assertMainThread("UIView::layoutIfNeeded");
    layoutSubtree();
}

void UIView::layoutSubtree() {
    auto keep = std::static_pointer_cast<UIView>(shared_from_this());
    if (needsLayout_) {
        // Cleared before the callbacks, so that a request made during layout sets it again and is
        // not lost.
        needsLayout_ = false;
        auto vc = viewController_.lock();
        if (vc) vc->viewWillLayoutSubviews();
        layoutSubviews();
        if (vc) vc->viewDidLayoutSubviews();
    }
    auto copy = subviews_;
    // Visited even when this view needed nothing, since a flag may be set deeper down. Going from
    // parent to child means that subviews resized by layoutSubviews above are laid out in the same
    // walk.
    for (auto& s : copy) s->layoutSubtree();
}

void UIView::layoutSubviews() { LayoutSolver::layoutSubviews(*this); }

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool on) {
    translatesAutoresizingMask_ = on;
    // The flag affects how the superview places this view, so the superview is the one that needs
    // a new layout.
    if (auto s = superview()) s->setNeedsLayout();
}

void UIView::addConstraint(const std::shared_ptr<NSLayoutConstraint>& c) {
    if (std::find(constraints_.begin(), constraints_.end(), c) == constraints_.end()) constraints_.push_back(c);
}

void UIView::removeConstraint(const NSLayoutConstraint* c) {
    constraints_.erase(
        std::remove_if(constraints_.begin(), constraints_.end(), [c](const auto& x) { return x.get() == c; }),
        constraints_.end());
}

// Drawing.

std::shared_ptr<UIView> UIView::hitTest(graphics::CGPoint point) {
    // A point outside this view ends the search, so a subview reaching beyond its parent gets no
    // hits there. The stored alpha counts, not the one shown: a view fading to 0 stops receiving
    // hits as soon as the fade is set up.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    // Runs from the last subview to the first, as the last lies in front and should win where they
    // overlap. Each gets the point relative to its own origin; if none takes it, this view does.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        if (auto hit = sub->hitTest({point.x - sub->frame_.origin.x, point.y - sub->frame_.origin.y})) return hit;
    }
    return std::static_pointer_cast<UIView>(shared_from_this());
}

bool UIView::pointInside(graphics::CGPoint point) const {
    const auto b = bounds();
    // Left and top edges are inside, right and bottom are not. At a width of 100, x = 0 hits and x
    // = 100 misses, so two views side by side do not both claim their shared edge.
    return point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY();
}

void UIView::setNeedsDisplay() {
    needsDisplay_ = true;
    ++displayRequests_;
}

void UIView::draw(CGRect) {}

// Animation.

void UIView::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, animations, std::move(completion));
}

void UIView::animate(double duration, double delay, const std::function<void()>& animations,
                     std::function<void(bool)> completion) {
    assertMainThread("UIView::animate");
    auto group = std::make_shared<AnimationGroup>();
    group->completion = std::move(completion);
    auto& loop = foundation::RunLoop::main();
    // Negative delays and durations count as zero. The times are fixed before the block runs, so
    // all its changes start and end together.
    const auto start = loop.now() + foundation::seconds(std::max(0.0, delay));
    const auto length = foundation::seconds(std::max(0.0, duration));
    AnimationSupport::stack().push_back({group, start, length});
    // The block runs immediately, even with a delay; setters called in it find the context on the
    // stack and record their changes.
    if (animations) animations();
    AnimationSupport::stack().pop_back();

    // When no alpha or transform change was recorded, or the end has already been reached, no
    // timer is made and the completion is posted without waiting for the duration.
    if (group->members.empty() || (start + length) <= loop.now()) {
        AnimationSupport::complete(group);
        return;
    }
    // The timer holds the group until it completes, so the completion runs even when
    // the animated views are gone by then.
    group->timer = loop.scheduleTimer(start + length - loop.now(), false,
                                      [group](foundation::Timer&) { AnimationSupport::complete(group); });
}

void UIView::removeAllAnimations() {
    // The list is taken away first, so the view shows its stored values, the targets of the
    // cancelled animations, from here on.
    auto list = std::move(animations_);
    animations_.clear();
    for (auto& a : list) {
        auto group = a->group;
        if (!group) continue;
        group->finished = false;
        a->group.reset();
        // A group may span several views or properties, so it completes only when its last member
        // in play is gone. If alpha and transform were changed in one block, the first pass finds
        // the other still holding the group and the second completes it, with finished false.
        const bool anyLeft = std::any_of(group->members.begin(), group->members.end(), [](const auto& w) {
            auto m = w.lock();
            return m && m->group;
        });
        if (!anyLeft) AnimationSupport::complete(group);
    }
}

bool UIView::hasRunningAnimations() const {
    // An animation still waiting for its delay counts as running, since its progress is 0 and its
    // group is set.
    return std::any_of(animations_.begin(), animations_.end(),
                       [](const auto& a) { return a->group && AnimationSupport::progress(*a) < 1; });
}

// Runtime attributes.

KeyValueResult UIView::setValueForKey(const std::string& key, const Value& value) {
    auto number = value.number();
    auto boolean = value.boolean();
    auto color = [&]() { return NSCoder::colorFromValue(value); };
    auto setNumber = [&](auto setter) {
        if (!number) return KeyValueResult::wrongType;
        setter(*number);
        return KeyValueResult::set;
    };
    auto setBool = [&](auto setter) {
        if (!boolean) return KeyValueResult::wrongType;
        setter(*boolean);
        return KeyValueResult::set;
    };
    auto setColor = [&](auto setter) {
        // Null is a valid colour value here and clears the property; for a tint this means
        // inheriting from the superview again.
        if (value.isNull()) {
            setter(std::nullopt);
            return KeyValueResult::set;
        }
        auto c = color();
        if (!c) return KeyValueResult::wrongType;
        setter(c);
        return KeyValueResult::set;
    };

    if (key == "frame") return setConverted(value, NSCoder::rectFromValue, [this](CGRect r) { setFrame(r); });
    if (key == "alpha") return setNumber([this](double v) { setAlpha(v); });
    if (key == "hidden") return setBool([this](bool v) { setHidden(v); });
    if (key == "opaque") return setBool([this](bool v) { setOpaque(v); });
    if (key == "clipsToBounds") return setBool([this](bool v) { setClipsToBounds(v); });
    if (key == "userInteractionEnabled") return setBool([this](bool v) { setUserInteractionEnabled(v); });
    if (key == "translatesAutoresizingMaskIntoConstraints")
        return setBool([this](bool v) { setTranslatesAutoresizingMaskIntoConstraints(v); });
    if (key == "tag") {
        return setConverted(
            value, [](const Value& v) { return v.integer(); }, [this](std::int64_t tag) { setTag(tag); });
    }
    if (key == "backgroundColor") return setColor([this](auto c) { setBackgroundColor(c); });
    if (key == "tintColor") return setColor([this](auto c) { setTintColor(c); });
    if (key == "layer.cornerRadius") return setNumber([this](double v) { layer_->cornerRadius = v; });
    if (key == "layer.borderWidth") return setNumber([this](double v) { layer_->borderWidth = v; });
    if (key == "layer.borderColor") return setColor([this](auto c) { layer_->borderColor = c; });
    if (key == "layer.masksToBounds") return setBool([this](bool v) { layer_->masksToBounds = v; });
    if (key == "layer.shadowColor") return setColor([this](auto c) { layer_->shadowColor = c; });
    if (key == "layer.shadowRadius") return setNumber([this](double v) { layer_->shadowRadius = v; });
    if (key == "layer.shadowOpacity") return setNumber([this](double v) { layer_->shadowOpacity = float(v); });
    if (key == "layer.shadowOffset") {
        return setConverted(value, NSCoder::sizeFromValue,
                            [this](graphics::CGSize s) { layer_->shadowOffset = s; });
    }
    // Reached only when no key above matched; initWithCoder and the storyboard builder turn it
    // into an error naming the key.
    return KeyValueResult::unknownKey;
}

}  // namespace uikit
