#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace sample_host {

// Which flows a run goes through, in this order: the document flow, the face flow (its
// face match against the document just captured), the gesture screen (with the selfie
// and result the face flow gave).
enum class Flows { all, document, face, gesture };

// The sample host's command line. Credentials of a real service are never options:
// they come from the environment (KAVORI_APP_ID, KAVORI_APP_KEY).
//
//   sample-host [--flow document|face|gesture] [--camera scripted|live|live:SOURCE]
//               [--service URL] [--output DIR] [--time-limit SECONDS]
//               [--selfie IMAGE] [--document IMAGE] [SELFIE [DOCUMENT]]
//   sample-host --camera-preview face|document OUT.png
struct SampleHostOptions {
    Flows flows = Flows::all;
    // The person the scripted front camera films, and the card the back camera films;
    // with --flow face the document image is also the face match's document photo, and
    // with --flow gesture the selfie image is the selfie the gestures are matched with.
    std::filesystem::path selfieImage;
    std::filesystem::path documentImage;
    // A camera backend as KAVORI_CAMERA names one; none: KAVORI_CAMERA, else scripted.
    std::optional<std::string> camera;
    // A verification service's base URL; none: the local stand-in, started in-process.
    std::optional<std::string> serviceURL;
    // Where the screens' PNGs and the captured files go; none: a fresh temporary folder.
    std::optional<std::filesystem::path> outputFolder;
    // The whole run's bound in seconds of real time.
    double timeLimit = 180;
};

// The camviews step: one camera view on a window, written as a PNG.
struct CameraPreviewRequest {
    std::string kind;  // "face" or "document"
    std::filesystem::path output;
};

struct HelpRequest {};

struct UsageError {
    std::string message;
};

using ParsedCommandLine = std::variant<SampleHostOptions, CameraPreviewRequest, HelpRequest, UsageError>;

// The default images are the ones in `imagesFolder`.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv, const std::filesystem::path& imagesFolder);

const char* usageText();

}  // namespace sample_host
