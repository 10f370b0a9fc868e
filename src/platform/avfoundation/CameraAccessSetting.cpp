/*
 * Holds a camera permission and the prepared answer to a request, changed together under one
 * mutex.
 */
#include "avfoundation/CameraAccessSetting.h"

namespace avfoundation {

void CameraAccessSetting::set(AVAuthorizationStatus status, bool grantsWhenAsked) {
    std::lock_guard lock(mutex_);
    status_ = status;
    grantsWhenAsked_ = grantsWhenAsked;
}

AVAuthorizationStatus CameraAccessSetting::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool CameraAccessSetting::answerRequest() {
    std::lock_guard lock(mutex_);
    ++requests_;
    // Only an undetermined status takes the prepared answer: with grantsWhenAsked_ false the first
    // request turns it into denied, and later requests repeat that until set() is called.
    if (status_ == AVAuthorizationStatus::notDetermined) {
        status_ = grantsWhenAsked_ ? AVAuthorizationStatus::authorized : AVAuthorizationStatus::denied;
    }
    return status_ == AVAuthorizationStatus::authorized;
}

std::size_t CameraAccessSetting::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace avfoundation
