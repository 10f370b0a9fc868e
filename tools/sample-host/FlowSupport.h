#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <KavoriSDK/Core/KavoriSDK.h>
#include <KavoriSDK/Face/LMFrCameraParent.h>

#include "ScriptedScenes.h"
#include "ScriptedUser.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "uikit/UIViewController.h"

namespace sample_host {

// What each flow driver works with: the host application's own screen (every flow is
// started from it and it dismisses what the flow presented), the user, and the scenes
// in front of the scripted cameras (none on a live camera, where a real person acts).
struct FlowContext {
    std::shared_ptr<uikit::UIViewController> host;
    ScriptedUser& user;
    ScriptedScenes* scenes = nullptr;
    std::ostream& out;
};

// The host's completion of one flow: prints what it receives as it arrives, and keeps
// it. A flow calls it once; a second call is reported as a fault of the flow.
class CompletionRecord {
public:
    CompletionRecord(std::ostream& out, std::string flow) : out_(out), flow_(std::move(flow)) {}

    kavori::HostCompletionHandler handler();
    bool arrived() const { return calls_ > 0; }
    int calls() const { return calls_; }
    const std::optional<foundation::Error>& error() const { return error_; }
    const std::optional<foundation::Dictionary>& result() const { return result_; }

private:
    std::ostream& out_;
    std::string flow_;
    int calls_ = 0;
    std::optional<foundation::Error> error_;
    std::optional<foundation::Dictionary> result_;
};

// The outcome of one flow for the run; when it is not ok, the user's failure() says why.
struct FlowOutcome {
    bool ok = false;  // ended the way the run expects
    std::optional<foundation::Dictionary> result;
};

// Where the person's head is relative to a circle the screen shows over a face camera
// view: the centre's offset and the face's height as fractions of the circle's size,
// and the head's roll and yaw.
struct InCircle {
    double dx = 0, dy = 0;
    double height = 0.55;
    double roll = 0, yaw = 0;
};
// The pose of the scripted face that the camera view shows there, for a circle given in
// the camera view's coordinates; none before the camera shows a preview.
std::optional<FacePose> poseInCircle(const kavori::LMFrCameraParent& camera, const graphics::CGRect& circle,
                                     const InCircle& where);

// An error as the host prints it: code, domain and text.
std::string describe(const foundation::Error& error);
// A text value of a result, if it has one under `key`.
std::optional<std::string> stringAt(const std::optional<foundation::Dictionary>& result, const std::string& key);
// What a captured file holds: "1209 x 756 JPEG, EXIF, GPS 1.290300 N 103.852000 E", or
// why it cannot be read.
std::string describeCapturedFile(const std::filesystem::path& path);
// A name for a screenshot: lower case, words joined by '-' ("Capture Now" -> "capture-now").
std::string slug(const std::string& text);

// From now on the user stops waiting as soon as the flow's completion has arrived, so
// that a flow ending early (camera access denied) is reported at once, not after a
// wait runs out. finishFlow() lifts it.
void endWaitsWithTheFlow(FlowContext& context, const CompletionRecord& completion);

// Ends the flow for the host: checks that the completion ran exactly once, and that the
// host is back on its own screen after dismissing what the flow presented. False (with
// the user's failure) otherwise.
bool finishFlow(FlowContext& context, const CompletionRecord& completion, const std::string& flow);

}  // namespace sample_host
