/*
 * Keeps a button's titles, colours and images per control state and pushes the current state's
 * values into a label and an image view. The setters, state changes and tint changes all end in
 * refresh(), which is the one place that copies values to those two views. Colours come from the
 * button's own code, from the storyboard or from the appearance proxies, which are merged in when
 * the button enters a window. The own-colour lists and the decoding flag decide which of these
 * sources may be overwritten.
 */
#include "uikit/UIButton.h"

#include <algorithm>

#include "uikit/NSCoder.h"
#include "uikit/UIImageNamed.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

namespace uikit {

namespace {

// One appearance proxy: the class it was asked for, a test that also accepts subclasses, and the
// values. The values sit behind a unique_ptr so that references handed out by appearanceFor
// survive when the list grows.
struct AppearanceEntry {
    std::type_index type;
    std::function<bool(const UIButton&)> matches;
    std::unique_ptr<UIButtonAppearance> appearance;
};

std::vector<AppearanceEntry>& appearances() {
    static std::vector<AppearanceEntry> list;
    return list;
}

// With only a normal title "Go" stored, asking for the disabled one gives "Go"; with nothing
// stored for either state the result is none.
template <class V>
std::optional<V> lookup(const std::map<UIControlState, V>& map, UIControlState state) {
    if (auto it = map.find(state); it != map.end()) return it->second;
    if (auto it = map.find(UIControlState::normal); it != map.end()) return it->second;
    return std::nullopt;
}

bool contains(const std::vector<UIControlState>& v, UIControlState s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

using StateColors = std::map<UIControlState, graphics::UIColor>;

// Sets the state's colour, or clears it for none.
void putColor(StateColors& colors, const std::optional<graphics::UIColor>& color, UIControlState state) {
    if (color) colors[state] = *color;
    else colors.erase(state);
}

// A colour the button's own code sets (not the storyboard's) is marked as its own, so
// that the appearance proxy leaves it alone.
void setOwnColor(StateColors& colors, std::vector<UIControlState>& own, const std::optional<graphics::UIColor>& color,
                 UIControlState state, bool decoding) {
    putColor(colors, color, state);
    // Clearing a colour counts as setting it too, so an appearance will not fill the gap. Colours
    // that arrive while decoding are not marked, and an appearance may replace them.
    if (!decoding && !contains(own, state)) own.push_back(state);
}

// The appearance proxy's colours, except for the states the button set itself.
void adoptAppearance(StateColors& colors, const std::vector<UIControlState>& own,
                     const std::map<UIControlState, std::optional<graphics::UIColor>>& proposed) {
    for (const auto& [state, color] : proposed) {
        // A proposed none erases the state's colour, so the state falls back to the normal one.
        if (!contains(own, state)) putColor(colors, color, state);
    }
}

}  // namespace

// Finds the class's proxy or adds it at the end. The list keeps the order of first requests, and
// didMoveToWindow applies it in that order, so where two matching proxies give the same state a
// colour, the later entry wins.
UIButtonAppearance& UIButton::appearanceFor(std::type_index type, std::function<bool(const UIButton&)> matches) {
    auto& list = appearances();
    for (auto& e : list) {
        if (e.type == type) return *e.appearance;
    }
    list.push_back({type, std::move(matches), std::make_unique<UIButtonAppearance>()});
    return *list.back().appearance;
}

UIButton::UIButton(UIButtonType type) : UIButton(type, {}) {}

// The label and image view exist from here on, so refresh() can use them unchecked, but they are
// not subviews yet. make() and initWithCoder add them through ensureParts; otherwise the first
// layout does.
UIButton::UIButton(UIButtonType type, graphics::CGRect frame)
    : UIControl(frame), type_(type), titleLabel_(UILabel::make()), imageView_(UIImageView::make()) {
    titleLabel_->setTextAlignment(NSTextAlignment::center);
    titleLabel_->setFont(UIFont::systemFont(15, UIFont::Weight::medium));
    titleLabel_->setShadowOffset({0, 0});
    imageView_->setContentMode(UIViewContentMode::scaleAspectFit);
}

std::shared_ptr<UIButton> UIButton::make(UIButtonType type, graphics::CGRect frame) {
    auto b = std::make_shared<UIButton>(type, frame);
    b->ensureParts();
    return b;
}

void UIButton::ensureParts() {
    // The image view goes in first so that the title lies above it. The superview checks make
    // repeated calls harmless.
    if (!imageView_->superview()) addSubview(imageView_);
    if (!titleLabel_->superview()) addSubview(titleLabel_);
    refresh();
}

std::optional<std::string> UIButton::title(UIControlState state) const { return lookup(titles_, state); }

void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
    // An empty string is stored as the state's title and hides the normal one, while none removes
    // the entry and lets the normal title show.
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    refresh();
}

std::optional<graphics::UIColor> UIButton::titleColor(UIControlState state) const {
    return lookup(titleColors_, state);
}

void UIButton::setTitleColor(std::optional<graphics::UIColor> color, UIControlState state) {
    setOwnColor(titleColors_, ownTitleColors_, color, state, decoding_);
    refresh();
}

std::optional<graphics::UIColor> UIButton::titleShadowColor(UIControlState state) const {
    return lookup(titleShadowColors_, state);
}

void UIButton::setTitleShadowColor(std::optional<graphics::UIColor> color, UIControlState state) {
    setOwnColor(titleShadowColors_, ownTitleShadowColors_, color, state, decoding_);
    refresh();
}

std::shared_ptr<graphics::UIImage> UIButton::image(UIControlState state) const {
    return lookup(images_, state).value_or(nullptr);
}

void UIButton::setImage(std::shared_ptr<graphics::UIImage> image, UIControlState state) {
    // Null images are never stored, so an entry that is found always holds an image.
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
    // Whether there is an image decides both frames in layoutSubviews.
    setNeedsLayout();
}

graphics::UIColor UIButton::currentTitleColor() const {
    // This lookup already falls back to the normal state, so a system button with a normal title
    // colour keeps it while disabled instead of showing the dimmed tint.
    if (auto c = titleColor(state())) return *c;
    if (type_ == UIButtonType::system) {
        const auto tint = tintColor();
        return isEnabled() ? tint : tint.withAlphaComponent(0.35);
    }
    return graphics::UIColor::white();
}

// Must run after any change to the stored values, the state, the type or the tint, since the label
// and image view hold copies of what was current at the last call.
void UIButton::refresh() {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setShadowColor(titleShadowColor(state()));
    imageView_->setImage(currentImage());
    if (type_ == UIButtonType::system) {
        const auto tint = tintColor();
        imageView_->setTintColor(isEnabled() ? tint : tint.withAlphaComponent(0.35));
    }
    imageView_->setDrawsAutomaticImagesAsTemplates(type_ == UIButtonType::system);
    setNeedsDisplay();
}

void UIButton::tintColorDidChange() {
    UIControl::tintColorDidChange();
    refresh();
}

void UIButton::stateDidChange() { refresh(); }

void UIButton::layoutSubviews() {
    UIControl::layoutSubviews();
    if (!titleLabel_->superview() || !imageView_->superview()) ensureParts();
    const auto b = bounds();
    const bool hasImage = currentImage() != nullptr;
    const bool hasTitle = currentTitle().has_value() && !currentTitle()->empty();
    if (hasImage && hasTitle) {
        // The image takes a square as high as the button at the left and the title takes the rest.
        // In a 120 by 40 button the image is 40 by 40 and the title starts at 40 and is 80 wide; a
        // button narrower than its height leaves the title no width.
        imageView_->setFrame({b.minX(), b.minY(), b.height(), b.height()});
        titleLabel_->setFrame({b.minX() + b.height(), b.minY(), std::max(0.0, b.width() - b.height()), b.height()});
    } else {
        imageView_->setFrame(hasImage ? b : graphics::CGRect{});
        titleLabel_->setFrame(hasTitle ? b : graphics::CGRect{});
    }
}

void UIButton::didMoveToWindow() {
    // Also called on leaving a window, when there is nothing to apply. Changes made to a proxy
    // later reach this button only when it next enters a window.
    if (!window()) return;
    // The platform applies appearance values as a view enters a window.
    for (const auto& e : appearances()) {
        if (!e.matches(*this)) continue;
        adoptAppearance(titleColors_, ownTitleColors_, e.appearance->titleColors);
        adoptAppearance(titleShadowColors_, ownTitleShadowColors_, e.appearance->titleShadowColors);
    }
    refresh();
}

bool UIButton::initWithCoder(const NSCoder& coder) {
    // The type is read before the rest because refresh(), which the setters call during decoding,
    // depends on it. An unknown value is reported and the type stays as constructed.
    if (const foundation::Value* t = coder.value("buttonType")) {
        const std::string* s = t->string();
        if (s && *s == "custom") type_ = UIButtonType::custom;
        else if (s && *s == "system") type_ = UIButtonType::system;
        else coder.noteProblem("buttonType", "\"custom\" or \"system\"");
    }
    // Set only around the base decoding, so that storyboard colours are not recorded as the
    // button's own.
    decoding_ = true;
    const bool ok = UIControl::initWithCoder(coder);
    decoding_ = false;
    for (const auto& [suffix, state] : {std::pair<const char*, UIControlState>{"", UIControlState::normal},
                                        {".highlighted", UIControlState::highlighted},
                                        {".disabled", UIControlState::disabled},
                                        {".selected", UIControlState::selected}}) {
        const std::string key = std::string("image") + suffix;
        auto name = coder.decodeString(key);
        if (!name) continue;
        // Images are loaded here because the lookup needs the coder's bundle, which setValueForKey
        // does not have. A name that cannot be loaded is reported and the state is left without an
        // image of its own, but the result of decoding does not change.
        auto image = coder.bundle() ? UIImageNamed(*name, *coder.bundle()) : nullptr;
        if (!image) coder.noteProblem(key, "an image in the bundle, not '" + *name + "'");
        setImage(image, state);
    }
    ensureParts();
    return ok;
}

KeyValueResult UIButton::setValueForKey(const std::string& key, const foundation::Value& value) {
    if (key == "buttonType") return KeyValueResult::set;  // read by initWithCoder
    static const std::pair<const char*, UIControlState> suffixes[] = {{"", UIControlState::normal},
                                                                     {".highlighted", UIControlState::highlighted},
                                                                     {".disabled", UIControlState::disabled},
                                                                     {".selected", UIControlState::selected}};
    // Keys are compared whole, so "title.disabled" matches only on the pass with that suffix. Null
    // clears a title or colour for the state.
    for (const auto& [suffix, state] : suffixes) {
        const std::string s = suffix;
        // Only the value's type is checked; initWithCoder loads the image itself.
        if (key == "image" + s) return value.string() ? KeyValueResult::set : KeyValueResult::wrongType;
        if (key == "title" + s) {
            if (value.isNull()) setTitle(std::nullopt, state);
            else if (const std::string* t = value.string()) setTitle(*t, state);
            else return KeyValueResult::wrongType;
            return KeyValueResult::set;
        }
        if (key == "titleColor" + s || key == "titleShadowColor" + s) {
            std::optional<graphics::UIColor> c;
            if (!value.isNull()) {
                c = NSCoder::colorFromValue(value);
                if (!c) return KeyValueResult::wrongType;
            }
            // Tests for the prefix "titleColor", which "titleShadowColor" does not have.
            if (key.rfind("titleColor", 0) == 0) setTitleColor(c, state);
            else setTitleShadowColor(c, state);
            return KeyValueResult::set;
        }
    }
    if (key == "titleFont") {
        auto f = NSCoder::fontFromValue(value);
        if (!f) return KeyValueResult::wrongType;
        titleLabel_->setFont(*f);
        return KeyValueResult::set;
    }
    return UIControl::setValueForKey(key, value);
}

}  // namespace uikit
