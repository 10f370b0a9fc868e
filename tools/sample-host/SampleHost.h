#pragma once

#include <ostream>

#include "SampleHostOptions.h"

namespace sample_host {

// Exit statuses of a run.
enum ExitStatus : int {
    kSucceeded = 0,
    kFlowFailed = 1,  // a flow ended in an error the run did not expect, or the run ran out of time
    kBadInput = 2,    // bad command line, unreadable image, missing credentials, a camera that does not open
};

// The sample host's main job, as a host application does it: starts the local
// verification service on loopback (or uses the one given, with its credentials from
// the environment), initialises the SDK, chooses the cameras, and runs the flows the
// options ask for on the main run loop with the scripted user, printing every result
// and error the host receives. Every screen it passes through is written as a PNG into
// the output folder, beside the files the flows capture; the folder's path is printed
// at the end. The whole run is bounded by options.timeLimit seconds of real time.
//
// Process-wide settings it changes (environment, SDK settings, camera backend, Documents
// folder, location) are put back when it returns. Main thread.
ExitStatus runSampleHost(const SampleHostOptions& options, std::ostream& out, std::ostream& err);

// The camviews step: one camera view (face or document) on a phone-sized window, the
// camera running for a second, written as a PNG.
ExitStatus showCameraPreview(const CameraPreviewRequest& request, const std::filesystem::path& documentImage,
                             std::ostream& out, std::ostream& err);

}  // namespace sample_host
