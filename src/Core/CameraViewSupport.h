#pragma once

#include <memory>
#include <string>

#include "Core/GlobalMethods.h"

namespace kavori::cameraview {

// What the document and face camera views share besides their permission check
// (CameraPermission.h): the texts of the capture failures both report, the SDK error
// they report them as, and the weak reference their late callbacks hold, so that a
// callback that outlives its view reaches nothing. Any thread.
//
//   report(cameraview::error(KavoriParams::Error::unknownError, cameraview::kNoConnection));

// No video connection to take a still from.
inline constexpr const char* kNoConnection = "Error capturing image";
// The still came without a picture, or with one that does not decode.
inline constexpr const char* kNoStill = "Error capturing Image";
// The picture could not be written to the Documents folder.
inline constexpr const char* kSaveFailed = "Error saving image";

inline foundation::Error error(KavoriParams::Error code, const std::string& message) {
    return GlobalMethods::shared().getNSError(message, code);
}

// View is a view (enable_shared_from_this through UIResponder) that is owned by a shared_ptr.
template <class View>
std::weak_ptr<View> weakOf(View& view) {
    return std::static_pointer_cast<View>(view.shared_from_this());
}

}  // namespace kavori::cameraview
