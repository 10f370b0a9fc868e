#pragma once

#include <string>

#include "graphics/Geometry.h"

namespace uikit {

// A font: a family name, a size in points and a weight. The system font is the
// machine's sans-serif (DejaVu Sans); text is laid out with pango. A plain value.
class UIFont {
public:
    enum class Weight { regular, medium, semibold, bold };

    UIFont() = default;
    UIFont(std::string familyName, graphics::CGFloat pointSize, Weight weight = Weight::regular)
        : familyName_(std::move(familyName)), pointSize_(pointSize), weight_(weight) {}

    static UIFont systemFont(graphics::CGFloat size, Weight weight = Weight::regular) {
        return UIFont(kSystemFamily, size, weight);
    }
    static UIFont boldSystemFont(graphics::CGFloat size) { return systemFont(size, Weight::bold); }
    // The platform's default label font.
    static UIFont defaultLabelFont() { return systemFont(17); }

    const std::string& familyName() const { return familyName_; }
    graphics::CGFloat pointSize() const { return pointSize_; }
    Weight weight() const { return weight_; }

    friend bool operator==(const UIFont&, const UIFont&) = default;

    static constexpr const char* kSystemFamily = "DejaVu Sans";

private:
    std::string familyName_ = kSystemFamily;
    graphics::CGFloat pointSize_ = 17;
    Weight weight_ = Weight::regular;
};

}  // namespace uikit
