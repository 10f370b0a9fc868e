/*
 * Holds the one capture backend of the process behind a mutex and builds it from a text choice
 * plus the permission in the environment. useFromEnvironment() feeds useChoice(), which installs a
 * backend through use() only after its checks have passed, so a refused choice leaves the current
 * one in place. current() creates the scripted default on demand, which is why reset() only has to
 * store null.
 */
#include "avfoundation/CaptureBackends.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "avfoundation/HaarFaceDetector.h"
#include "avfoundation/LiveCaptureBackend.h"
#include "avfoundation/ScriptedCaptureBackend.h"

namespace avfoundation {

namespace {

struct Choice {
    std::mutex mutex;
    std::shared_ptr<CaptureBackend> backend;
};

Choice& choice() {
    // Allocated once and never deleted, so the mutex and backend stay usable by code that runs
    // during static destruction at exit.
    static auto* c = new Choice;
    return *c;
}

struct Permission {
    AVAuthorizationStatus status;
    bool grantsWhenAsked;
};

// KAVORI_CAMERA_PERMISSION: the status and the user's answer when asked.
std::optional<Permission> permissionFromEnvironment(bool& valid) {
    // Tells the two empty results apart: an unset or empty variable gives nullopt with valid true,
    // an unknown word gives nullopt with valid false.
    valid = true;
    const char* raw = std::getenv("KAVORI_CAMERA_PERMISSION");
    const std::string value = raw ? raw : "";
    if (value.empty()) return std::nullopt;
    struct Entry {
        const char* name;
        Permission permission;
    };
    static constexpr Entry kEntries[] = {
        {"authorized", {AVAuthorizationStatus::authorized, true}},
        {"denied", {AVAuthorizationStatus::denied, false}},
        {"restricted", {AVAuthorizationStatus::restricted, false}},
        {"ask:grant", {AVAuthorizationStatus::notDetermined, true}},
        {"ask:refuse", {AVAuthorizationStatus::notDetermined, false}},
    };
    for (const auto& e : kEntries) {
        if (value == e.name) return e.permission;
    }
    valid = false;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CaptureBackend> CaptureBackends::current() {
    auto& c = choice();
    std::lock_guard lock(c.mutex);
    // Created under the lock, so threads racing on the first call get the same backend.
    if (!c.backend) c.backend = std::make_shared<ScriptedCaptureBackend>();
    return c.backend;
}

void CaptureBackends::use(std::shared_ptr<CaptureBackend> backend) {
    auto& c = choice();
    std::lock_guard lock(c.mutex);
    // If this was the last reference, the previous backend is destroyed here with the mutex held;
    // its destructor must not call back into CaptureBackends.
    c.backend = std::move(backend);
}

void CaptureBackends::reset() { use(nullptr); }

bool CaptureBackends::useFromEnvironment() {
    const char* raw = std::getenv("KAVORI_CAMERA");
    return useChoice(raw ? raw : "");
}

bool CaptureBackends::useChoice(const std::string& value) {
    bool permissionValid = true;
    const auto permission = permissionFromEnvironment(permissionValid);
    if (!permissionValid) return false;

    if (value.empty() || value == "scripted") {
        auto scripted = std::make_shared<ScriptedCaptureBackend>();
        if (permission) scripted->setAuthorization(permission->status, permission->grantsWhenAsked);
        use(std::move(scripted));
        return true;
    }
    std::string source;
    if (value == "live") {
        source = "0";
    } else if (value.rfind("live:", 0) == 0) {
        // Drops the five characters of the prefix: "live:/dev/video2" gives "/dev/video2".
        source = value.substr(5);
    } else {
        return false;
    }
    std::shared_ptr<FaceDetector> detector;
    auto made = HaarFaceDetector::make();
    if (made.hasValue()) {
        detector = std::move(made).value();
    } else {
        // A camera without faces still films; say why no face will be found.
        std::fprintf(stderr, "KavoriSDK camera: no face detector: %s\n", made.error().localizedDescription().c_str());
    }
    auto live = std::make_shared<LiveCaptureBackend>(source, std::move(detector));
    // Checked before use(), so a source that does not open leaves the current backend running.
    if (!live->isAvailable()) return false;
    if (permission) live->setAuthorization(permission->status, permission->grantsWhenAsked);
    use(std::move(live));
    return true;
}

}  // namespace avfoundation
