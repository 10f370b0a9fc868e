#pragma once

#include <memory>
#include <string>

#include "Core/KavoriSDK.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "uikit/UIStoryboard.h"

namespace kavori {

// A scene of the framework's storyboard "Preview" as the screen class T, or the
// loader's error naming what is wrong (no bundle, no scene, another class). Main thread.
template <class T>
foundation::Expected<std::shared_ptr<T>, foundation::Error> instantiateFrameworkScene(const std::string& identifier) {
    auto storyboard = uikit::UIStoryboard::load(KavoriSDK::StoryBoardName(), KavoriSDK::frameworkBundle());
    if (!storyboard.hasValue()) {
        return foundation::Expected<std::shared_ptr<T>, foundation::Error>::failure(storyboard.error());
    }
    return storyboard.value()->template instantiate<T>(identifier);
}

}  // namespace kavori
