#pragma once

#include <memory>
#include <string>

#include "avfoundation/CaptureBackend.h"

namespace avfoundation {

// The backend the capture classes use. The host chooses it before its first capture
// session; by default (and when nothing is chosen) it is a scripted front and back
// camera (ScriptedCaptureBackend with its default scene). Choosing another backend
// forgets the device objects of the previous one. Any thread.
//
//   avfoundation::CaptureBackends::use(std::make_shared<avfoundation::ScriptedCaptureBackend>());
//   avfoundation::CaptureBackends::useFromEnvironment();   // KAVORI_CAMERA, see below
class CaptureBackends {
public:
    static std::shared_ptr<CaptureBackend> current();
    static void use(std::shared_ptr<CaptureBackend> backend);

    // KAVORI_CAMERA chooses: unset, empty or "scripted" gives the default scripted
    // cameras; "live" the first V4L2 device; "live:<source>" a device index, a device
    // path (/dev/video2), a video file or an image sequence pattern (frames/%04d.png),
    // read through OpenCV with faces from the Haar detector (none, with a line on
    // stderr, when its cascades are missing). KAVORI_CAMERA_PERMISSION sets the camera
    // permission: "authorized" (the default), "denied", "restricted", "ask:grant" or
    // "ask:refuse" (not determined, and the user's answer when asked). False, and the
    // current backend kept, for a value that is not one of these or a source that does
    // not open.
    static bool useFromEnvironment();
    // The same for a value written as KAVORI_CAMERA takes it (a host's own option);
    // the permission still comes from KAVORI_CAMERA_PERMISSION.
    static bool useChoice(const std::string& choice);

    // Back to the default scripted cameras (tests).
    static void reset();
};

}  // namespace avfoundation
