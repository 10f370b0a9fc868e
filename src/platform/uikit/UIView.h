#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "graphics/Geometry.h"
#include "uikit/CALayer.h"
#include "uikit/CGAffineTransform.h"
#include "graphics/UIColor.h"
#include "uikit/UIResponder.h"

namespace uikit {

class NSCoder;
class NSLayoutConstraint;
class UIViewController;
class UIWindow;

// The outcome of setting a value by key (storyboard runtime attributes).
enum class KeyValueResult { set, unknownKey, wrongType };

// A runtime attribute's value through `convert` (which gives an optional) into `set`;
// wrongType when it does not convert.
template <class Convert, class Set>
KeyValueResult setConverted(const foundation::Value& value, Convert convert, Set set) {
    auto converted = convert(value);
    if (!converted) return KeyValueResult::wrongType;
    set(*converted);
    return KeyValueResult::set;
}

// A view: a rectangle in its superview with a layer, colours, subviews, layout and
// drawing. Views are shared_ptr-owned: a superview holds its subviews strongly, a
// view holds its superview weakly. Main thread only (checked in debug builds).
//
// Layout: a view whose translatesAutoresizingMaskIntoConstraints is false is placed
// by the active constraints that name it when its superview lays out; every other
// view keeps the frame it was given. setNeedsLayout() asks for a pass at the end of
// the current run-loop turn (or at once through layoutIfNeeded()).
//
// Drawing: draw() is called by the view renderer when the view has no drawn content
// yet or setNeedsDisplay() was called since; until then the last drawing stays on
// screen, as on the platform.
//
// The frame is the view's layout rectangle; transform (applied about the centre)
// and alpha change only how it is drawn.
//
//   auto box = uikit::UIView::make({20, 20, 100, 50});
//   box->setBackgroundColor(graphics::UIColor::red());
//   root->addSubview(box);
class UIView : public UIResponder {
public:
    UIView();
    explicit UIView(graphics::CGRect frame);
    ~UIView() override;

    static std::shared_ptr<UIView> make(graphics::CGRect frame = {}) { return std::make_shared<UIView>(frame); }

    // The archive initialiser. Decodes this class's archived properties; false when
    // the archive does not make a view. Subclasses call the base first.
    virtual bool initWithCoder(const NSCoder& coder);
    // Runs T's archive initialiser on a new T (the storyboard loader's factory).
    template <class T>
    static std::shared_ptr<T> decode(const NSCoder& coder) {
        std::shared_ptr<T> view(new T());
        if (!view->initWithCoder(coder)) return nullptr;
        return view;
    }

    std::string className() const override { return "UIView"; }

    // Geometry.
    graphics::CGRect frame() const { return frame_; }
    virtual void setFrame(graphics::CGRect frame);
    graphics::CGRect bounds() const { return {0, 0, frame_.size.width, frame_.size.height}; }
    CGAffineTransform transform() const { return transform_; }
    void setTransform(CGAffineTransform t);
    graphics::CGFloat alpha() const { return alpha_; }
    void setAlpha(graphics::CGFloat alpha);
    // What is on screen now while an animation runs (the model values otherwise).
    CGAffineTransform presentationTransform() const;
    graphics::CGFloat presentationAlpha() const;

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    std::optional<graphics::UIColor> backgroundColor() const { return layer_->backgroundColor; }
    void setBackgroundColor(std::optional<graphics::UIColor> color);
    // The view's own tint colour, else its superview's, else the platform's blue.
    graphics::UIColor tintColor() const;
    // Tells this view and every descendant that inherits the tint (tintColorDidChange).
    void setTintColor(std::optional<graphics::UIColor> color);
    // The tint this view shows changed; the base asks for a redraw.
    virtual void tintColorDidChange() { setNeedsDisplay(); }
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool clips) { layer_->masksToBounds = clips; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // Opaque and tag are storyboard properties the views keep; drawing does not read them.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    // The storyboard element id of a view made from a scene.
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }

    const std::shared_ptr<CALayer>& layer() const { return layer_; }

    // Hierarchy.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds on top of the other subviews, moving the view from its old superview.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    bool isDescendantOf(const UIView& view) const;
    // The window at the root of this view's hierarchy, if any.
    std::shared_ptr<UIWindow> window() const;
    // The first view in this subtree (this one included) with the accessibility identifier.
    std::shared_ptr<UIView> viewWithIdentifier(const std::string& id);

    // A rectangle in this view's bounds, in the coordinates of `view` (the root of the
    // hierarchy when null). Transforms are not applied.
    graphics::CGRect convertRect(graphics::CGRect rect, const UIView* view) const;

    // Touches. The view that a touch at `point` (in this view's coordinates) reaches:
    // the frontmost visible descendant that takes touches and contains the point, this
    // view when none of them does, nothing when this view is hidden, nearly transparent,
    // refuses touches or does not contain the point. A view that takes touches blocks
    // the views behind it even without a control of its own. Transforms are not applied.
    virtual std::shared_ptr<UIView> hitTest(graphics::CGPoint point);
    virtual bool pointInside(graphics::CGPoint point) const;

    // Layout.
    void setNeedsLayout();
    // Lays out this view and its subtree now, wherever a pass was asked for.
    void layoutIfNeeded();
    // Places the constraint-driven subviews; subclasses that override call the base.
    virtual void layoutSubviews();
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on);
    // The active constraints this view holds (those whose first item it is).
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
    // The size the content wants; -1 for a dimension without one.
    virtual graphics::CGSize intrinsicContentSize() const { return {-1, -1}; }

    // Drawing.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    std::size_t displayRequestCount() const { return displayRequests_; }
    // Whether the class draws its own content with draw().
    virtual bool overridesDraw() const { return false; }
    // Draws the content into the current context (UIGraphicsGetCurrentContext), in
    // the view's coordinates.
    virtual void draw(graphics::CGRect rect);

    // Window membership changed (the platform's didMoveToWindow).
    virtual void didMoveToWindow() {}
    virtual void didMoveToSuperview() {}

    // Animation (the platform's UIView.animate): changes of alpha and transform made
    // inside `animations` show over `duration` seconds on the main run loop's clock;
    // the model values change at once. The completion runs on the main run loop when
    // all of them end; finished is false when one was removed early.
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = nullptr);
    static void animate(double duration, double delay, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion);
    // Ends this view's running animations at their final values; their completions
    // get finished == false.
    void removeAllAnimations();
    bool hasRunningAnimations() const;

    // Runtime attributes: sets a property by the key the storyboard uses.
    virtual KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value);

    // The view controller whose root view this is (for its layout calls).
    std::shared_ptr<UIViewController> owningViewController() const { return viewController_.lock(); }

    // One running property animation (internal).
    struct Animation;

    // Backing store of the drawn content, kept by the view renderer.
    struct BackingStore;
    std::shared_ptr<BackingStore>& backingStore() { return backingStore_; }
    void markDisplayed() { needsDisplay_ = false; }

private:
    friend class UIViewController;
    friend class NSLayoutConstraint;
    friend class UIWindow;
    friend struct AnimationSupport;

    void notifyMovedToWindow();
    void layoutSubtree();
    void addConstraint(const std::shared_ptr<NSLayoutConstraint>& c);
    void removeConstraint(const NSLayoutConstraint* c);

    graphics::CGRect frame_;
    CGAffineTransform transform_;
    graphics::CGFloat alpha_ = 1;
    bool hidden_ = false;
    std::optional<graphics::UIColor> tintColor_;
    bool userInteractionEnabled_ = true;
    bool opaque_ = true;
    std::int64_t tag_ = 0;
    std::string accessibilityIdentifier_;
    std::shared_ptr<CALayer> layer_;

    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIViewController> viewController_;

    bool needsLayout_ = true;
    bool translatesAutoresizingMask_ = true;
    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;

    bool needsDisplay_ = true;
    std::size_t displayRequests_ = 0;
    std::shared_ptr<BackingStore> backingStore_;

    std::vector<std::shared_ptr<Animation>> animations_;
};

}  // namespace uikit
