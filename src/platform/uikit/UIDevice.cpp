/*
 * Holds the one process-wide device record, whose facts start from fixed defaults and can be
 * replaced by setters. Strings and optionals are guarded by one mutex and handed out as copies,
 * while the orientation is atomic and changes to it are announced through the notification center.
 */
#include "uikit/UIDevice.h"

#include <sys/utsname.h>

#include "foundation/NotificationCenter.h"

namespace uikit {

UIDevice& UIDevice::current() {
    // Created on first use and never deleted, so it stays usable while other statics are destroyed
    // at exit.
    static auto* device = new UIDevice();
    return *device;
}

UIDevice::UIDevice()
    : name_("KavoriSDK Linux Device"),
      systemVersion_("16.0"),
      identifierForVendor_("6F1D4C8E-2B3A-4E5F-9A7B-0C1D2E3F4A5B") {}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    // exchange() stores the new value and returns the old one in one step, so repeating portrait
    // posts nothing, and observers already read the new orientation.
    if (orientation_.exchange(orientation) != orientation) {
        foundation::NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification);
    }
}

std::string UIDevice::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void UIDevice::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::string UIDevice::systemVersion() const {
    std::lock_guard lock(mutex_);
    return systemVersion_;
}

void UIDevice::setSystemVersion(std::string version) {
    std::lock_guard lock(mutex_);
    systemVersion_ = std::move(version);
}

std::optional<std::string> UIDevice::identifierForVendor() const {
    std::lock_guard lock(mutex_);
    return identifierForVendor_;
}

void UIDevice::setIdentifierForVendor(std::optional<std::string> identifier) {
    std::lock_guard lock(mutex_);
    identifierForVendor_ = std::move(identifier);
}

std::string UIDevice::machineIdentifier() const {
    {
        std::lock_guard lock(mutex_);
        // An override, even an empty string, is returned before uname is asked.
        if (machineOverride_) return *machineOverride_;
    }
    utsname u{};
    if (uname(&u) != 0) return "";
    return u.machine;
}

void UIDevice::setMachineIdentifier(std::optional<std::string> identifier) {
    std::lock_guard lock(mutex_);
    machineOverride_ = std::move(identifier);
}

}  // namespace uikit
