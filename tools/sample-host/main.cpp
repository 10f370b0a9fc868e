// The sample host application: uses the SDK through its public headers, as a host app
// would. With no arguments it needs no outside network: it starts the local
// verification service on loopback, initialises the SDK and runs the document flow, the
// face flow and a gesture attempt on the scripted cameras, with a scripted user tapping
// through the screens. See sample-host --help.
#include <iostream>
#include <variant>

#include "SampleHost.h"
#include "SampleHostOptions.h"

int main(int argc, char** argv) {
    using namespace sample_host;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv, SAMPLE_HOST_IMAGES_DIR);
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::cout << usageText();
        return kSucceeded;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::cerr << "sample-host: " << error->message << "\n\n" << usageText();
        return kBadInput;
    }
    if (const auto* preview = std::get_if<CameraPreviewRequest>(&parsed)) {
        return showCameraPreview(*preview, SAMPLE_HOST_IMAGES_DIR "/document.jpg", std::cout, std::cerr);
    }
    return runSampleHost(std::get<SampleHostOptions>(parsed), std::cout, std::cerr);
}
