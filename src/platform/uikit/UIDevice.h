#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace uikit {

enum class UIDeviceOrientation : std::int64_t {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 3,
    landscapeRight = 4,
    faceUp = 5,
    faceDown = 6,
};

enum class UIUserInterfaceIdiom : std::int64_t { unspecified = -1, phone = 0, pad = 1 };

inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

// The device the app runs on. On this machine its facts are set by the host or a
// test (a camera phone held upright by default); the machine identifier is the real
// uname machine ("x86_64") unless overridden. Orientation is read from any thread;
// the setters are for the main thread.
class UIDevice {
public:
    static UIDevice& current();

    UIDeviceOrientation orientation() const { return orientation_.load(); }
    // Posts UIDeviceOrientationDidChangeNotification when the orientation changes.
    void setOrientation(UIDeviceOrientation orientation);

    std::string name() const;
    void setName(std::string name);
    std::string systemVersion() const;
    void setSystemVersion(std::string version);
    // The vendor identifier in textual UUID form, or nothing when the platform gives none.
    std::optional<std::string> identifierForVendor() const;
    void setIdentifierForVendor(std::optional<std::string> identifier);
    UIUserInterfaceIdiom userInterfaceIdiom() const { return idiom_.load(); }
    void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) { idiom_ = idiom; }

    // The machine field of the system's uname record, e.g. "iPhone10,3" on a phone.
    std::string machineIdentifier() const;
    // Replaces the uname answer (tests, the sample host); nothing restores uname.
    void setMachineIdentifier(std::optional<std::string> identifier);

private:
    UIDevice();

    std::atomic<UIDeviceOrientation> orientation_{UIDeviceOrientation::portrait};
    std::atomic<UIUserInterfaceIdiom> idiom_{UIUserInterfaceIdiom::phone};
    mutable std::mutex mutex_;
    std::string name_;
    std::string systemVersion_;
    std::optional<std::string> identifierForVendor_;
    std::optional<std::string> machineOverride_;
};

}  // namespace uikit
