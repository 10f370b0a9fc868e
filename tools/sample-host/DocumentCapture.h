#pragma once

#include <filesystem>
#include <string>

namespace sample_host {

// Runs the document flow on a window with the camera backend in use (the sample host
// scripts its back camera to film the sample document): the instructions screen, a
// capture, the review screen and continue, as a user would tap them. Writes a PNG of each screen into `screens` and
// prints the host's result. Returns 0 when the host received the saved picture's path.
int runDocumentCapture(const std::filesystem::path& screens);

}  // namespace sample_host
