#pragma once

namespace kavori {

// The class-level style storage of a widget class: one process-wide settings value per
// class, made on first use (thread-safe) and never shared with another class. The class
// gives its starting values with a static defaultSettings(); without one every setting
// starts empty. A widget of the class made from a storyboard archive takes the settings
// that hold a value; an empty setting leaves the storyboard's value.
//
// The style's setters are class methods. They hide the widget's instance setters of the
// same names, so on a pointer to the class they change the class's settings. Settings
// are meant for the main thread; their reads and writes are plain.
//
//   template <class Class>
//   class LMBorderButtonStyle : public ClassStyle<uikit::UIButton, Class, BorderButtonSettings> {
//       static void setBorderWidth(graphics::CGFloat width) { settings().borderWidth = width; }
//   };
template <class Widget, class Class, class Settings>
class ClassStyle : public Widget {
public:
    // The current settings (for inspection; the style's setters change them).
    static const Settings& currentSettings() { return settings(); }

protected:
    ClassStyle() = default;

    static Settings& settings() {
        static Settings s = initialSettings();
        return s;
    }

private:
    static Settings initialSettings() {
        if constexpr (requires { Class::defaultSettings(); }) {
            return Class::defaultSettings();
        } else {
            return Settings{};
        }
    }
};

}  // namespace kavori
