#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Core/KavoriSDK.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIView.h"

namespace kavori {

// What the three document screens share: the configured-or-looked-up text, the label
// shadow over the camera picture, and making a screen from the framework storyboard.
// Main thread.
class DocScreens {
public:
    // A text the host configured, shown unchanged; otherwise the host's localised text
    // for key, else the built-in default.
    static std::string shownText(const std::optional<std::string>& configured, const std::string& key,
                                 const std::string& builtIn);

    // Black, radius 4, opacity 0.8, offset (0, 2), not clipped.
    static void addLabelShadow(uikit::UIView& label);

    // The scene `identifier` of the framework storyboard "Preview" as a Screen; nothing
    // (with the loader's reason on the console) when the storyboard or scene is broken.
    template <class Screen>
    static std::shared_ptr<Screen> instantiate(const std::string& identifier) {
        auto storyboard = uikit::UIStoryboard::load(KavoriSDK::StoryBoardName(), KavoriSDK::frameworkBundle());
        if (!storyboard.hasValue()) return failed<Screen>(storyboard.error());
        auto made = storyboard.value()->template instantiate<Screen>(identifier);
        if (!made.hasValue()) return failed<Screen>(made.error());
        return made.value();
    }

private:
    template <class Screen>
    static std::shared_ptr<Screen> failed(const foundation::Error& error) {
        std::fprintf(stderr, "KavoriSDK: %s\n", error.localizedDescription().c_str());
        return nullptr;
    }
};

}  // namespace kavori
