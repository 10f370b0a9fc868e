#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "uikit/UIControl.h"

namespace graphics {
class UIImage;
}

namespace uikit {

class UIButton;
class UIImageView;
class UILabel;

// What the appearance proxy of a button class holds: title colours and title shadow
// colours per control state. Buttons of the class (and its subclasses) take them on
// when they enter a window, except where the button's own code set that value.
class UIButtonAppearance {
public:
    void setTitleColor(std::optional<graphics::UIColor> color, UIControlState state) { titleColors[state] = color; }
    void setTitleShadowColor(std::optional<graphics::UIColor> color, UIControlState state) {
        titleShadowColors[state] = color;
    }

    std::map<UIControlState, std::optional<graphics::UIColor>> titleColors;
    std::map<UIControlState, std::optional<graphics::UIColor>> titleShadowColors;
};

enum class UIButtonType { custom = 0, system = 1 };

// A button: a title, title colour, title shadow colour and image per control state,
// with a title label and an image view that show the current state's values.
// A system button draws images of the automatic rendering mode as templates in its
// tint colour (dimmed while disabled, as its title); a custom button only those made
// templates with withRenderingMode. Storyboard keys: buttonType ("custom", "system"), title, titleColor,
// titleShadowColor, image (normal state), and the same with a state suffix
// ".highlighted", ".disabled", ".selected", plus titleFont. Main thread only.
class UIButton : public UIControl {
public:
    explicit UIButton(UIButtonType type = UIButtonType::system);
    UIButton(UIButtonType type, graphics::CGRect frame);
    static std::shared_ptr<UIButton> make(UIButtonType type = UIButtonType::system, graphics::CGRect frame = {});

    std::string className() const override { return "UIButton"; }

    UIButtonType buttonType() const { return type_; }

    // The state's value, else the normal state's (as the platform falls back).
    std::optional<std::string> title(UIControlState state) const;
    void setTitle(std::optional<std::string> title, UIControlState state);
    std::optional<graphics::UIColor> titleColor(UIControlState state) const;
    void setTitleColor(std::optional<graphics::UIColor> color, UIControlState state);
    std::optional<graphics::UIColor> titleShadowColor(UIControlState state) const;
    void setTitleShadowColor(std::optional<graphics::UIColor> color, UIControlState state);
    std::shared_ptr<graphics::UIImage> image(UIControlState state) const;
    void setImage(std::shared_ptr<graphics::UIImage> image, UIControlState state);

    std::optional<std::string> currentTitle() const { return title(state()); }
    std::shared_ptr<graphics::UIImage> currentImage() const { return image(state()); }
    // The colour the title is drawn in now: the state's title colour, else the
    // tint colour for a system button, else white.
    graphics::UIColor currentTitleColor() const;

    // The label that shows the title; the platform's buttons always have one.
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }

    // The appearance proxy of button class T (UIButton itself for all buttons).
    template <class T>
    static UIButtonAppearance& appearance() {
        return appearanceFor(std::type_index(typeid(T)),
                             [](const UIButton& b) { return dynamic_cast<const T*>(&b) != nullptr; });
    }

    bool initWithCoder(const NSCoder& coder) override;
    void layoutSubviews() override;
    void didMoveToWindow() override;
    void tintColorDidChange() override;
    KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

protected:
    void stateDidChange() override;

private:
    static UIButtonAppearance& appearanceFor(std::type_index type, std::function<bool(const UIButton&)> matches);
    void refresh();
    void ensureParts();

    UIButtonType type_;
    std::map<UIControlState, std::string> titles_;
    std::map<UIControlState, graphics::UIColor> titleColors_;
    std::map<UIControlState, graphics::UIColor> titleShadowColors_;
    std::map<UIControlState, std::shared_ptr<graphics::UIImage>> images_;
    // States whose colours the button's own code set; the appearance leaves them alone.
    std::vector<UIControlState> ownTitleColors_;
    std::vector<UIControlState> ownTitleShadowColors_;
    bool decoding_ = false;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
};

}  // namespace uikit
