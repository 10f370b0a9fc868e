/*
 * Turns the command line into one of four outcomes: a help request, a camera preview request, the
 * options of a run, or a usage error with its message. parseCommandLine returns at the first
 * problem it meets and prints nothing itself. Images named by option and by position are gathered
 * apart and merged only after the loop, so that a clash is found whatever the order of the
 * arguments. Whether the files exist is not checked here.
 */
#include "SampleHostOptions.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace sample_host {

namespace {

// Names must match exactly, including case; anything else is empty and becomes a usage error in
// the caller.
std::optional<Flows> flowNamed(const std::string& name) {
    if (name == "document") return Flows::document;
    if (name == "face") return Flows::face;
    if (name == "gesture") return Flows::gesture;
    return std::nullopt;
}

std::optional<double> positiveSeconds(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "12x" stops at the x and is refused. "1e400" overflows to
    // infinity and "nan" is not finite, so both fail as well.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

// The text contains a literal %04d, so it has to be printed as plain data and never passed as a
// printf format.
const char* usageText() {
    return "usage: sample-host [--flow document|face|gesture] [--camera scripted|live|live:SOURCE]\n"
           "                   [--service URL] [--output DIR] [--time-limit SECONDS]\n"
           "                   [--selfie IMAGE] [--document IMAGE] [SELFIE [DOCUMENT]]\n"
           "       sample-host --camera-preview face|document OUT.png\n"
           "\n"
           "With no arguments: the document flow, the face flow and a gesture attempt on the\n"
           "scripted cameras against the local verification service, started on loopback.\n"
           "  --flow      run one flow only\n"
           "  --camera    the camera backend: a V4L2 device (live, live:1, live:/dev/video2),\n"
           "              a video file or an image sequence (live:clip.mp4, live:frames/%04d.png);\n"
           "              default KAVORI_CAMERA, else the scripted cameras\n"
           "  --service   a verification service's base URL; its credentials are read from\n"
           "              KAVORI_APP_ID and KAVORI_APP_KEY\n"
           "  --output    the folder for the screens' PNGs and the captured files\n"
           "  --time-limit  the bound of the whole run (default 180 seconds)\n"
           "  SELFIE, DOCUMENT  the person the front camera films and the card the back camera\n"
           "              films (JPEG or PNG; default the sample images)\n";
}

ParsedCommandLine parseCommandLine(int argc, const char* const* argv, const std::filesystem::path& imagesFolder) {
    // Skips the program name, and with an argc of 0 gives an empty list instead of stepping past
    // the end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Recognised only as the first argument; further along, the loop treats it as an unknown
    // option.
    if (!args.empty() && args[0] == "--camera-preview") {
        if (args.size() != 3 || (args[1] != "face" && args[1] != "document")) {
            return UsageError{"--camera-preview takes face or document and the PNG to write"};
        }
        return CameraPreviewRequest{args[1], args[2]};
    }

    SampleHostOptions options;
    std::optional<std::filesystem::path> selfie, document;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help wins over whatever follows it, but an error in an earlier argument is returned
        // first.
        if (arg == "--help" || arg == "-h") return HelpRequest{};
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) return UsageError{arg + " needs a value"};
        // The next argument is taken as the value whatever it looks like, so "--output --help"
        // names a folder. A repeated option keeps its last value.
        const std::string& value = args[++i];
        if (arg == "--flow") {
            auto flow = flowNamed(value);
            if (!flow) return UsageError{"--flow takes document, face or gesture, not '" + value + "'"};
            options.flows = *flow;
        } else if (arg == "--camera") {
            options.camera = value;
        } else if (arg == "--service") {
            // The SDK speaks HTTPS only; say so here rather than at the first request.
            if (value.rfind("https://", 0) != 0 || value.size() <= 8) {
                return UsageError{"--service takes an https:// URL, not '" + value + "'"};
            }
            options.serviceURL = value;
        } else if (arg == "--output") {
            options.outputFolder = value;
        } else if (arg == "--time-limit") {
            auto seconds = positiveSeconds(value);
            if (!seconds) return UsageError{"--time-limit takes a positive number of seconds, not '" + value + "'"};
            options.timeLimit = *seconds;
        } else if (arg == "--selfie") {
            selfie = value;
        } else if (arg == "--document") {
            document = value;
        } else {
            return UsageError{"unknown option " + arg};
        }
    }
    if (positional.size() > 2) return UsageError{"at most two images: SELFIE and DOCUMENT"};
    if (positional.size() >= 1) {
        // Positions are fixed: in "--selfie a.jpg b.jpg" the second image is not moved to the
        // document's place but reported as a second selfie.
        if (selfie) return UsageError{"the selfie image is given twice"};
        selfie = positional[0];
    }
    if (positional.size() == 2) {
        // "--document d.jpg s.jpg" is fine, as the single positional image is the selfie; only a
        // second one clashes.
        if (document) return UsageError{"the document image is given twice"};
        document = positional[1];
    }
    // Each image falls back to its sample separately, so giving just a selfie keeps the sample
    // document.
    options.selfieImage = selfie.value_or(imagesFolder / "selfie.jpg");
    options.documentImage = document.value_or(imagesFolder / "document.jpg");
    return options;
}

}  // namespace sample_host
