/*
 * Performs one complete run of the host: checks the inputs, redirects process-wide settings,
 * starts the SDK, drives the chosen flows and restores the settings. No setting is changed until
 * both images have loaded; from then on ProcessSettingsGuard and the EnvironmentOverride members
 * of ServiceChoice undo the changes on every return path. Trouble during setup comes back as an
 * empty value or an exit status, while the flows record theirs in the ScriptedUser, which decides
 * the final status. Camera and service are settled before the SDK is initialised, since the scenes
 * depend on the backend in use and the SDK on the endpoints.
 */
#include "SampleHost.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <KavoriSDK/Core/KavoriConstants.h>
#include <KavoriSDK/Core/KavoriParams.h>
#include <KavoriSDK/Core/KavoriSDK.h>
#include <KavoriSDK/Core/KavoriSDKVersion.h>

#include "DocumentFlow.h"
#include "FaceFlow.h"
#include "GestureFlow.h"
#include "ScriptedScenes.h"
#include "ScriptedUser.h"
#include "VerificationService.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "location/CLLocationManager.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace sample_host {

namespace {

// Where the sample host says its phone is, so that captured files carry a GPS position.
constexpr location::CLLocation kWhereThePhoneIs{{1.290270, 103.851959}, 15};

// The host application's own screen, from which it starts every flow.
class SampleHostScreen : public uikit::UIViewController {
public:
    std::string className() const override { return "SampleHostScreen"; }
};

// Sets an environment variable for the run and puts the old value back after it.
class EnvironmentOverride {
public:
    // Only the pointer to the name is kept, so the name must outlive this object; the string
    // literals passed in this file do.
    EnvironmentOverride(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the variable changes.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentOverride() {
        // A variable that was unset before is removed again rather than left empty, since getenv
        // tells the two apart.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Everything else the run changes for the process, put back when it ends.
class ProcessSettingsGuard {
public:
    // Reads the current settings in the initialiser list, so the object has to exist before the
    // first of them is changed. Holding the old backend by shared pointer also keeps it alive
    // until it is put back.
    ProcessSettingsGuard()
        : backend_(avfoundation::CaptureBackends::current()),
          endpoints_(kavori::KavoriConstants::shared().serviceEndpoints()),
          documents_(foundation::FileManager::defaultManager().documentsDirectorySetting()),
          locationStatus_(location::CLLocationManager::authorizationStatus()),
          location_(location::CLLocationManager().location()) {}
    ~ProcessSettingsGuard() {
        avfoundation::CaptureBackends::use(backend_);
        kavori::KavoriConstants::shared().setServiceEndpoints(endpoints_);
        foundation::FileManager::defaultManager().setDocumentsDirectory(documents_);
        location::CLLocationManager::setAuthorizationStatus(locationStatus_);
        location::CLLocationManager::setLastKnownLocation(location_);
    }
    // Two guards with the same saved values would each write them back, so copying is ruled out.
    ProcessSettingsGuard(const ProcessSettingsGuard&) = delete;
    ProcessSettingsGuard& operator=(const ProcessSettingsGuard&) = delete;

private:
    std::shared_ptr<avfoundation::CaptureBackend> backend_;
    kavori::KavoriConstants::ServiceEndpoints endpoints_;
    std::filesystem::path documents_;
    location::CLAuthorizationStatus locationStatus_;
    std::optional<location::CLLocation> location_;
};

// An image given to the run: missing, unreadable or undecodable is an error.
graphics::UIImageRef loadImage(const std::filesystem::path& path, const char* role, std::ostream& err) {
    // With an error code passed in, a path that cannot be examined counts as not a file instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        err << "sample-host: the " << role << " image " << path << " is not a file\n";
        return nullptr;
    }
    auto image = avfoundation::ScriptedCaptureBackend::pictureFromFile(path);
    if (!image) err << "sample-host: the " << role << " image " << path << " cannot be read as a JPEG or PNG picture\n";
    return image;
}

// Returns the folder named in the options, made if needed, or a fresh temporary one. Empty means
// the reason has already been written to err.
std::optional<std::filesystem::path> makeOutputFolder(const SampleHostOptions& options, std::ostream& err) {
    std::error_code error;
    if (options.outputFolder) {
        std::filesystem::create_directories(*options.outputFolder, error);
        // create_directories also returns false for a folder that already exists, so success is
        // judged by the error code and by what is now at the path.
        if (error || !std::filesystem::is_directory(*options.outputFolder)) {
            err << "sample-host: cannot make the output folder " << *options.outputFolder << ": " << error.message()
                << '\n';
            return std::nullopt;
        }
        // An absolute path keeps its meaning even if the working directory changes during the run.
        return std::filesystem::absolute(*options.outputFolder);
    }
    std::string pattern = (std::filesystem::temp_directory_path(error) / "kavori-sample-host-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // then holds the real folder name.
    if (!::mkdtemp(pattern.data())) {
        err << "sample-host: cannot make an output folder: " << std::strerror(errno) << '\n';
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

void listFolder(const std::filesystem::path& folder, std::ostream& out) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory iterator gives entries in no particular order; sorting makes the listing the
    // same for the same files.
    std::sort(names.begin(), names.end());
    out << "\nscreens and captured files: " << folder.string() << '\n';
    for (const auto& name : names) out << "  " << name << '\n';
}

// The camera the options (else KAVORI_CAMERA) name, in use; nothing when it does not open.
std::optional<std::string> chooseCamera(const SampleHostOptions& options, std::ostream& err) {
    const char* environmentCamera = std::getenv("KAVORI_CAMERA");
    // The option wins over the environment. getenv may return null, which must not reach the
    // string constructor, so an unset variable becomes an empty choice.
    const std::string camera = options.camera.value_or(environmentCamera ? environmentCamera : "");
    if (!avfoundation::CaptureBackends::useChoice(camera)) {
        err << "sample-host: the camera '" << camera << "' does not open (or KAVORI_CAMERA_PERMISSION is not one "
            << "of authorized, denied, restricted, ask:grant, ask:refuse)\n";
        return std::nullopt;
    }
    return camera;
}

// The service the SDK talks to during the run, and the settings that point it there.
struct ServiceChoice {
    // Members are destroyed in reverse order, so both environment variables are restored before
    // the local service they refer to goes away. The overrides are optional because only the local
    // service needs them, and emplace builds them in place since they cannot be copied.
    std::string appId = "sample-app", appKey = "sample-key", base;
    std::unique_ptr<verification::VerificationService> local;
    std::optional<EnvironmentOverride> trustAnchor, trackURL;
};

// The local stand-in unless one is named; a named one's credentials come from the
// environment only, and are never printed. The exit status when there is none to use.
std::optional<ExitStatus> chooseService(const SampleHostOptions& options, ServiceChoice& service, std::ostream& out,
                                        std::ostream& err) {
    if (options.serviceURL) {
        const char* id = std::getenv("KAVORI_APP_ID");
        const char* key = std::getenv("KAVORI_APP_KEY");
        // A variable that is set but empty counts as missing, so the run stops here with kBadInput
        // before any request is made.
        if (!id || !*id || !key || !*key) {
            err << "sample-host: --service needs the credentials in KAVORI_APP_ID and KAVORI_APP_KEY\n";
            return kBadInput;
        }
        service.appId = id;
        service.appKey = key;
        service.base = *options.serviceURL;
        out << "verification service: " << service.base << " (credentials from KAVORI_APP_ID and KAVORI_APP_KEY)\n";
    } else {
        service.local = std::make_unique<verification::VerificationService>(
            verification::VerificationService::Options{.appId = service.appId, .appKey = service.appKey});
        if (!service.local->isRunning()) {
            err << "sample-host: cannot start the local verification service: " << service.local->error() << '\n';
            return kFlowFailed;
        }
        service.base = service.local->baseURL();
        // Trusted only through the SDK's trust-anchor setting, read with the analytics URL
        // before the SDK's first request.
        service.trustAnchor.emplace("KAVORI_TRUST_ANCHOR_FILE", service.local->caFile().string());
        service.trackURL.emplace("KAVORI_ANALYTICS_TRACK_URL", service.base + "/track");
        out << "verification service: " << service.base << " (the local stand-in, on loopback)\n";
    }
    // One base URL serves all three endpoints, for the local service and a named one alike.
    // ProcessSettingsGuard puts the former endpoints back.
    kavori::KavoriConstants::shared().setServiceEndpoints({service.base, service.base, service.base});
    return std::nullopt;
}

// On the scripted cameras, the person and the card in front of them; none on a live one.
std::optional<ScriptedScenes> sceneFor(const SampleHostOptions& options, const std::string& camera,
                                       const graphics::UIImageRef& selfie, const graphics::UIImageRef& document,
                                       std::ostream& out) {
    // The backend in use decides, not the camera's name: the cast gives null for any other kind of
    // backend, and then there is no scene to script.
    auto scripted = std::dynamic_pointer_cast<avfoundation::ScriptedCaptureBackend>(
        avfoundation::CaptureBackends::current());
    if (!scripted) {
        out << "cameras: " << camera << " (a real person acts in front of it)\n";
        return std::nullopt;
    }
    std::optional<ScriptedScenes> scenes(std::in_place, scripted, selfie, document);
    scenes->showFace(std::nullopt);
    scenes->showDocument({0.1, 0.35, 0.8, 0.3});
    out << "cameras: scripted (the person of " << options.selfieImage.filename().string() << ", the card of "
        << options.documentImage.filename().string() << ")\n";
    return scenes;
}

void initializeSDK(const ServiceChoice& service, std::ostream& out) {
    out << reinterpret_cast<const char*>(KavoriSDKVersionString);
    kavori::KavoriSDK::initialize(service.appId, service.appKey, kavori::KavoriParams::Region::asiaPacific,
                                  kavori::KavoriParams::Product::product0);
    out << "SDK initialised: " << (kavori::KavoriSDK::isInitialized() ? "yes" : "no") << '\n';
}

// The flows the options ask for, one after another; each after a failure is skipped.
void runFlows(const SampleHostOptions& options, FlowContext& context) {
    // Each flow feeds the next when all are run: the document flow's imageUri goes to the face
    // flow, and the face flow's result and imageUri go to the gesture flow. A flow run alone takes
    // the images from the options instead.
    const bool all = options.flows == Flows::all;
    auto& user = context.user;
    std::optional<std::string> documentPhoto;
    if (all || options.flows == Flows::document) {
        documentPhoto = stringAt(runDocumentFlow(context).result, "imageUri");
    }
    FlowOutcome face;
    if (!user.failed() && (all || options.flows == Flows::face)) {
        face = runFaceFlow(context, all ? documentPhoto : options.documentImage.string());
    }
    if (!user.failed() && (all || options.flows == Flows::gesture)) {
        // A face result without an imageUri string gives an empty path here rather than the image
        // from the options.
        const std::string selfiePath =
            all ? stringAt(face.result, "imageUri").value_or("") : options.selfieImage.string();
        // Run alone, the gesture flow has no face result to extend, so it gets a dictionary
        // holding just the selfie path under imageUri.
        runGestureFlow(context, selfiePath,
                       all && face.result ? *face.result : foundation::Dictionary{{"imageUri", selfiePath}});
    }
}

// Whatever is still up goes (after a transition still running), so that no camera keeps
// running.
void closeWhatIsLeft(uikit::UIViewController& host) {
    auto& loop = foundation::RunLoop::main();
    // The wait ends after 60 frames at the latest, so a transition that never finishes cannot hold
    // up the end of the run.
    for (int frame = 0; uikit::UIViewController::isTransitionRunning() && frame < 60; ++frame) {
        loop.runFor(foundation::seconds(ScriptedUser::kFrameSeconds));
    }
    if (host.presentedViewController()) host.dismiss(false);
    // Lets work queued by the dismissal run before the caller releases the window and the host
    // screen.
    loop.runUntilIdle();
}

void printServiceCounts(const verification::VerificationService& service, std::ostream& out) {
    out << "\nthe local service received: " << service.requestCount("/v1/photo/liveness") << " liveness, "
        << service.requestCount("/v1/photo/livenessCrops") << " liveness-crops and "
        << service.requestCount("/v1/photo/verifyPair") << " face-match requests, " << service.requestCount("/track")
        << " analytics events\n";
}

}  // namespace

ExitStatus runSampleHost(const SampleHostOptions& options, std::ostream& out, std::ostream& err) {
    // The steady clock does not jump when the system time is set. A limit of 1.5 gives a deadline
    // 1500 ms away, and loading the images already counts against it.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(options.timeLimit * 1000));
    // Both images are loaded before either is checked, so one run reports both problems.
    auto selfie = loadImage(options.selfieImage, "selfie", err);
    auto document = loadImage(options.documentImage, "document", err);
    if (!selfie || !document) return kBadInput;

    // Must come before chooseCamera, which changes the first setting. As it is declared before the
    // service and the scenes, it is also destroyed after them.
    ProcessSettingsGuard settings;
    const auto camera = chooseCamera(options, err);
    if (!camera) return kBadInput;
    ServiceChoice service;
    if (const auto failed = chooseService(options, service, out, err)) return *failed;
    const auto folder = makeOutputFolder(options, err);
    if (!folder) return kBadInput;
    // Files saved to the Documents folder now land beside the screens' PNGs, where listFolder
    // finds them.
    foundation::FileManager::defaultManager().setDocumentsDirectory(*folder);
    location::CLLocationManager::setAuthorizationStatus(location::CLAuthorizationStatus::authorizedWhenInUse);
    location::CLLocationManager::setLastKnownLocation(kWhereThePhoneIs);
    auto scenes = sceneFor(options, *camera, selfie, document, out);
    initializeSDK(service, out);

    auto window = uikit::UIWindow::make();
    auto host = std::make_shared<SampleHostScreen>();
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    ScriptedUser user(window, *folder, deadline, out);
    // The context holds a plain pointer to the scenes, so they must outlive it. Null tells the
    // flows that a live camera is in use and there is no face to move.
    FlowContext context{host, user, scenes ? &*scenes : nullptr, out};
    runFlows(options, context);
    // Needs the host still in its window, so it runs before both are released.
    closeWhatIsLeft(*host);
    window.reset();
    host.reset();

    if (service.local) printServiceCounts(*service.local, out);
    // Listed before the failure check, so a failed run also shows which screens it reached.
    listFolder(*folder, out);
    if (user.failed()) {
        err << "sample-host: " << user.failure() << '\n';
        return kFlowFailed;
    }
    out << "every flow ended as expected\n";
    return kSucceeded;
}

}  // namespace sample_host
