#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "avfoundation/AVCaptureDeviceInput.h"
#include "avfoundation/AVCaptureInput.h"
#include "avfoundation/AVCaptureOutput.h"
#include "avfoundation/AVCaptureTypes.h"
#include "avfoundation/CaptureBackend.h"

namespace avfoundation {

// Joins one camera input to its outputs and preview layers. Configuration, start and
// stop are for the main thread. While running, the camera's frames arrive on the
// backend's thread (the scripted cameras: the main run loop's clock) and are handed to
// every output; each output calls its delegate on the delegate's own queue. The latest
// frame is kept for preview layers and still captures.
//
// Presets: 1280x720 (frames 1280 x 720) and high, medium, 640x480; the default is high
// (1920 x 1080). The session holds its inputs and outputs strongly; outputs hold their
// delegates weakly. A session is made with make() (it hands weak references of itself to
// its connections).
//
//   auto session = AVCaptureSession::make();
//   if (session->canSetSessionPreset(AVCaptureSessionPreset1280x720)) session->setSessionPreset(...);
//   session->addInput(input); session->addOutput(stillOutput); session->startRunning();
class AVCaptureSession : public foundation::Object, public std::enable_shared_from_this<AVCaptureSession> {
    struct Token {};

public:
    static std::shared_ptr<AVCaptureSession> make();
    explicit AVCaptureSession(Token);
    ~AVCaptureSession() override;

    bool canSetSessionPreset(const AVCaptureSessionPreset& preset) const;
    AVCaptureSessionPreset sessionPreset() const;
    // Ignored for a preset canSetSessionPreset() refuses.
    void setSessionPreset(const AVCaptureSessionPreset& preset);
    CaptureFormat format() const;

    // One camera input at a time; the same object once.
    bool canAddInput(const std::shared_ptr<AVCaptureInput>& input) const;
    void addInput(const std::shared_ptr<AVCaptureInput>& input);
    void removeInput(const std::shared_ptr<AVCaptureInput>& input);
    std::vector<std::shared_ptr<AVCaptureInput>> inputs() const;

    // An output belongs to one session at a time: adding it here takes it out of the other.
    bool canAddOutput(const AVCaptureOutputRef& output) const;
    void addOutput(const AVCaptureOutputRef& output);
    void removeOutput(const AVCaptureOutputRef& output);
    std::vector<AVCaptureOutputRef> outputs() const;

    // Starts the camera input's stream. Without a camera input the session still counts
    // as running but delivers nothing, as the platform's does.
    void startRunning();
    // Frames stop before this returns; tasks already on delegate queues still run.
    void stopRunning();
    bool isRunning() const;

    // The latest frame since the last start (none before the first, or after a stop).
    std::shared_ptr<const CaptureFrame> latestFrame() const;
    // Position of the camera input, unspecified without one.
    AVCaptureDevicePosition cameraPosition() const;

    // Connections of preview layers follow the input like outputs' do.
    void registerPreviewConnection(const AVCaptureConnectionRef& connection);

private:
    void frameArrived(CaptureFrame frame);
    void updateConnections();
    std::shared_ptr<AVCaptureDeviceInput> cameraInputLocked() const;

    mutable std::mutex mutex_;
    AVCaptureSessionPreset preset_ = AVCaptureSessionPresetHigh;
    std::vector<std::shared_ptr<AVCaptureInput>> inputs_;
    std::vector<AVCaptureOutputRef> outputs_;
    std::vector<std::weak_ptr<AVCaptureConnection>> previewConnections_;
    bool running_ = false;
    CaptureStream* runningStream_ = nullptr;
    std::shared_ptr<const CaptureFrame> latest_;
};

using AVCaptureSessionRef = std::shared_ptr<AVCaptureSession>;

}  // namespace avfoundation
