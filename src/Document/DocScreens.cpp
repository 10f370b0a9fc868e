/*
 * Supplies the document screens' label texts and label shadow. Only the presence of a configured
 * text is tested, so an empty one also wins and no lookup takes place.
 */
#include "Document/DocScreens.h"

#include "Core/GlobalMethods.h"
#include "uikit/CALayer.h"

namespace kavori {

std::string DocScreens::shownText(const std::optional<std::string>& configured, const std::string& key,
                                  const std::string& builtIn) {
    if (configured) return *configured;
    return GlobalMethods::shared().getLocalizedString(key, builtIn);
}

void DocScreens::addLabelShadow(uikit::UIView& label) {
    auto& layer = *label.layer();
    layer.shadowColor = graphics::UIColor::black();
    layer.shadowRadius = 4;
    layer.shadowOpacity = 0.8f;
    layer.shadowOffset = {0, 2};
    // The shadow falls outside the layer's bounds, and masking to them would cut it off.
    layer.masksToBounds = false;
}

}  // namespace kavori
