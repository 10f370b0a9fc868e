#pragma once

#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Value.h"
#include "graphics/Geometry.h"
#include "graphics/UIColor.h"
#include "uikit/UIFont.h"

namespace uikit {

// The archive of one storyboard element, handed to a class's archive initialiser
// (initWithCoder). It reads the element's archived properties from the scene's
// data and the bundle the storyboard came from (for images). A value of the wrong
// form is not silently dropped: it is noted in problems(), which the storyboard
// loader reports as a load failure naming the element and key.
//
// Value forms in the storyboard data:
//   rectangle [x, y, width, height]; size [width, height]
//   colour    [r, g, b] or [r, g, b, a] with components 0...1, "#RRGGBB", "#RRGGBBAA",
//             or a name: "black", "white", "clear", "red", "green", "blue", "yellow",
//             "orange", "gray", "lightGray", "darkGray"
//   font      {"size": 17, "family": "DejaVu Sans", "weight": "bold"} (family and weight optional)
class NSCoder {
public:
    NSCoder(std::string elementId, std::string className, foundation::Dictionary properties,
            std::shared_ptr<const foundation::Bundle> bundle);

    const std::string& elementId() const { return elementId_; }
    const std::string& className() const { return className_; }
    const std::shared_ptr<const foundation::Bundle>& bundle() const { return bundle_; }

    const foundation::Dictionary& properties() const { return properties_; }
    const foundation::Value* value(const std::string& key) const;

    // The key's text; a value of another form is noted as a problem.
    std::optional<std::string> decodeString(const std::string& key) const;

    // "key: what was wrong" for every value that had the wrong form.
    const std::vector<std::string>& problems() const { return problems_; }

    // The same conversions for a loose value (runtime attributes use them).
    static std::optional<graphics::CGRect> rectFromValue(const foundation::Value& v);
    static std::optional<graphics::CGSize> sizeFromValue(const foundation::Value& v);
    static std::optional<graphics::UIColor> colorFromValue(const foundation::Value& v);
    static std::optional<UIFont> fontFromValue(const foundation::Value& v);

    // Records that key's value was not usable; the loader then fails the scene.
    void noteProblem(const std::string& key, const std::string& expected) const;

private:
    std::string elementId_;
    std::string className_;
    foundation::Dictionary properties_;
    std::shared_ptr<const foundation::Bundle> bundle_;
    mutable std::vector<std::string> problems_;
};

}  // namespace uikit
