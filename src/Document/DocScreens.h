#pragma once

#include <optional>
#include <string>

#include "uikit/UIView.h"

namespace kavori {

// What the document capture and review screens share: the configured-or-looked-up text
// and the label shadow over the camera picture. Main thread.
class DocScreens {
public:
    // A text the host configured, shown unchanged; otherwise the host's localised text
    // for key, else the built-in default.
    static std::string shownText(const std::optional<std::string>& configured, const std::string& key,
                                 const std::string& builtIn);

    // Black, radius 4, opacity 0.8, offset (0, 2), not clipped.
    static void addLabelShadow(uikit::UIView& label);
};

}  // namespace kavori
