#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "Core/KavoriSDK.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "uikit/UIStoryboard.h"

namespace kavori {

// A scene of the framework's storyboard "Preview" as the screen class T, or the loader's
// error naming what is wrong (no bundle, no scene, another class). The error is written
// to the console too: a screen the framework cannot make is the framework's fault, and
// the host's developer needs its reason, not only the flow's error 2. Main thread.
//
//   auto review = instantiateFrameworkScene<LMDocReviewViewController>("LMDocReviewViewController");
//   if (!review.hasValue()) return reportError();
template <class T>
foundation::Expected<std::shared_ptr<T>, foundation::Error> instantiateFrameworkScene(const std::string& identifier) {
    using Result = foundation::Expected<std::shared_ptr<T>, foundation::Error>;
    const auto failed = [](const foundation::Error& error) {
        std::fprintf(stderr, "KavoriSDK: %s\n", error.localizedDescription().c_str());
        return Result::failure(error);
    };
    auto storyboard = uikit::UIStoryboard::load(KavoriSDK::StoryBoardName(), KavoriSDK::frameworkBundle());
    if (!storyboard.hasValue()) return failed(storyboard.error());
    auto made = storyboard.value()->template instantiate<T>(identifier);
    if (!made.hasValue()) return failed(made.error());
    return made;
}

}  // namespace kavori
