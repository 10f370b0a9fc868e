#pragma once

#include <memory>
#include <string>

#include "avfoundation/CaptureBackend.h"
#include "avfoundation/FaceDetector.h"

namespace avfoundation {

// A real camera through OpenCV's video capture: a V4L2 device ("0", "/dev/video0"), a
// video file or an image sequence ("frames/%04d.png"), so the same path runs headless.
// The source's picture is taken as the upright picture: it is centre-cropped to the
// portrait shape of the session's preset, scaled, and turned to the landscape sensor;
// faces come from the detector on that upright picture, mapped to sensor space and
// the platform's angles. A file or sequence plays at its own frame rate (30 when it
// has none) and stops at its end, keeping its last frame.
//
// A webcam has no position: it is listed twice, as a front ("<source>#front") and a
// back camera ("<source>#back"), so that either view can use it. It has no torch.
// Frames are read on the stream's own thread, which also runs the detector.
class LiveCaptureBackend : public CaptureBackend {
public:
    LiveCaptureBackend(std::string source, std::shared_ptr<FaceDetector> detector);
    ~LiveCaptureBackend() override;

    // Camera permission: authorised by default.
    void setAuthorization(AVAuthorizationStatus status, bool grantsWhenAsked = true);

    // Whether the source opens (it is opened again by each device input).
    bool isAvailable() const;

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
