#pragma once

#include <cstddef>
#include <mutex>

#include "avfoundation/AVCaptureTypes.h"

namespace avfoundation {

// The camera permission as a backend's setting: the status, and the user's answer when
// asked while it is not determined (which then becomes the status). Any thread.
class CameraAccessSetting {
public:
    void set(AVAuthorizationStatus status, bool grantsWhenAsked);
    AVAuthorizationStatus status() const;
    // The answer to one access request; counts it.
    bool answerRequest();
    std::size_t requestCount() const;

private:
    mutable std::mutex mutex_;
    AVAuthorizationStatus status_ = AVAuthorizationStatus::authorized;
    bool grantsWhenAsked_ = true;
    std::size_t requests_ = 0;
};

}  // namespace avfoundation
