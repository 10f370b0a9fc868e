#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "avfoundation/CaptureBackend.h"
#include "graphics/UIImage.h"

namespace avfoundation {

// A face placed in a scene, in the upright (portrait) picture: bounds normalised 0...1,
// roll clockwise in degrees as seen in that picture (0 upright), yaw in the platform's
// steps (0 frontal, 45/90 the person looking to their right, 270/315 to their left).
// The camera reports it in sensor space, quantised as the platform does.
struct ScriptedFace {
    graphics::CGRect bounds;
    std::optional<double> roll = 0.0;
    std::optional<double> yaw = 0.0;
};

// What one camera sees for a number of frames: an upright picture (any size; it is
// aspect-filled into the preset's portrait size, then turned to the landscape sensor)
// and the faces in it (none, one or several).
struct ScriptedScene {
    graphics::UIImageRef picture;  // none: a generated picture of the faces
    std::vector<ScriptedFace> faces;
    int frames = 1;                // how long it lasts in a sequence
};

// Scripted cameras for tests and the sample host: devices, scenes, permission and
// failures are settings. Frames come from the main run loop's clock: while a stream
// runs, a repeating main-run-loop timer delivers one frame every frameInterval (30 a
// second by default), so on the manual clock frames arrive only as the test advances
// it, and a sequence of scenes plays frame by frame, its last scene held.
// Setters are for the main thread; the backend calls come from any thread.
//
//   auto backend = std::make_shared<ScriptedCaptureBackend>();   // front and back cameras
//   backend->setScene(AVCaptureDevicePosition::front, {nullptr, {{{0.3, 0.3, 0.4, 0.3}}}});
//   backend->setAuthorization(AVAuthorizationStatus::notDetermined, /*grantsWhenAsked*/ false);
//   CaptureBackends::use(backend);
class ScriptedCaptureBackend : public CaptureBackend {
public:
    struct Camera {
        std::string uniqueID;
        std::string localizedName;
        AVCaptureDevicePosition position = AVCaptureDevicePosition::back;
        bool hasTorch = false;
        bool failsToOpen = false;         // the device input cannot be made
        bool refusesLock = false;         // lockForConfiguration fails
        bool refusesTorchLevel = false;   // setTorchModeOnWithLevel fails
    };

    // A front camera ("scripted-front") and a back camera with a torch ("scripted-back"),
    // both showing the default scene: a generated picture with one upright face in the
    // middle. Authorised.
    ScriptedCaptureBackend();

    void setCameras(std::vector<Camera> cameras);
    // Changes one camera's settings (by unique ID); false when there is none.
    bool updateCamera(const std::string& uniqueID, const std::function<void(Camera&)>& change);

    // The scenes of every camera at that position; a running stream moves to them at its
    // next frame.
    void setScene(AVCaptureDevicePosition position, ScriptedScene scene);
    void setSequence(AVCaptureDevicePosition position, std::vector<ScriptedScene> scenes);

    void setAuthorization(AVAuthorizationStatus status, bool grantsWhenAsked = true);
    std::size_t accessRequestCount() const;

    // The time between two frames on the run loop's clock.
    foundation::Duration frameInterval() const;

    // A generated upright picture: a soft background with a skin-toned oval per face.
    static graphics::UIImageRef generatedPicture(int width, int height, const std::vector<ScriptedFace>& faces);
    // An image file (PNG, JPEG) as a picture; none when it does not decode.
    static graphics::UIImageRef pictureFromFile(const std::filesystem::path& path);

    std::vector<CaptureDeviceDescription> devices() override;
    AVAuthorizationStatus authorizationStatus() override;
    bool answerAccessRequest() override;
    foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error> openStream(
        const std::string& uniqueID) override;
    foundation::Expected<void> lockForConfiguration(const std::string& uniqueID) override;
    foundation::Expected<void> setTorch(const std::string& uniqueID, AVCaptureTorchMode mode, float level) override;

private:
    class Stream;
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace avfoundation
