#include "avfoundation/CaptureBackends.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "avfoundation/LiveCaptureBackend.h"
#include "avfoundation/ScriptedCaptureBackend.h"

namespace avfoundation {

namespace {

struct Choice {
    std::mutex mutex;
    std::shared_ptr<CaptureBackend> backend;
};

Choice& choice() {
    static auto* c = new Choice;
    return *c;
}

}  // namespace

std::shared_ptr<CaptureBackend> CaptureBackends::current() {
    auto& c = choice();
    std::lock_guard lock(c.mutex);
    if (!c.backend) c.backend = std::make_shared<ScriptedCaptureBackend>();
    return c.backend;
}

void CaptureBackends::use(std::shared_ptr<CaptureBackend> backend) {
    auto& c = choice();
    std::lock_guard lock(c.mutex);
    c.backend = std::move(backend);
}

void CaptureBackends::reset() { use(nullptr); }

bool CaptureBackends::useFromEnvironment() {
    const char* raw = std::getenv("KAVORI_CAMERA");
    const std::string value = raw ? raw : "";
    if (value.empty() || value == "scripted") {
        use(std::make_shared<ScriptedCaptureBackend>());
        return true;
    }
    std::string source;
    if (value == "live") {
        source = "0";
    } else if (value.rfind("live:", 0) == 0) {
        source = value.substr(5);
    } else {
        return false;
    }
    auto live = std::make_shared<LiveCaptureBackend>(source, nullptr);
    if (!live->isAvailable()) return false;
    use(std::move(live));
    return true;
}

}  // namespace avfoundation
