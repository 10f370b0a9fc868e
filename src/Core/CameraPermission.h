#pragma once

#include <memory>
#include <optional>

#include "Core/GlobalMethods.h"
#include "avfoundation/AVCaptureDevice.h"
#include "foundation/DispatchQueue.h"

namespace kavori {

// The camera permission check both camera views make before they film.
//
//   - Access already given: `start` runs at once, inside the call.
//   - The user not asked yet: the user is asked; the answer comes back on the main queue
//     and, while the view still exists, `startWhenGranted` runs for a yes, and a no goes
//     straight to the view's completionHandler as error 4.
//   - Access denied or restricted: `refuse` runs at once with error 4.
//
// View is a view (enable_shared_from_this through UIResponder) with a completionHandler
// taking (error, result). Main thread.
//
//   checkCameraPermission(*this, [](LMDocCamera& v) { v.setupSession(); },
//                         [](LMDocCamera& v) { v.setupSession(); },
//                         [](LMDocCamera& v, foundation::Error e) { v.report(e, std::nullopt); });
inline foundation::Error cameraPermissionDeniedError() {
    return GlobalMethods::shared().getNSError("User denied camera permission",
                                              KavoriParams::Error::cameraPermissionDenied);
}

template <class View, class Start, class StartWhenGranted, class Refuse>
void checkCameraPermission(View& view, Start start, StartWhenGranted startWhenGranted, Refuse refuse) {
    using avfoundation::AVAuthorizationStatus;
    using avfoundation::AVCaptureDevice;
    using avfoundation::AVMediaTypeVideo;
    switch (AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo)) {
        case AVAuthorizationStatus::authorized:
            start(view);
            return;
        case AVAuthorizationStatus::notDetermined: {
            std::weak_ptr<View> weak = std::static_pointer_cast<View>(view.shared_from_this());
            AVCaptureDevice::requestAccessForMediaType(AVMediaTypeVideo, [weak, startWhenGranted](bool granted) {
                foundation::DispatchQueue::main()->async([weak, startWhenGranted, granted] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (granted) {
                        startWhenGranted(*self);
                    } else if (self->completionHandler) {
                        self->completionHandler(cameraPermissionDeniedError(), std::nullopt);
                    }
                });
            });
            return;
        }
        case AVAuthorizationStatus::restricted:
        case AVAuthorizationStatus::denied:
            refuse(view, cameraPermissionDeniedError());
            return;
    }
}

}  // namespace kavori
