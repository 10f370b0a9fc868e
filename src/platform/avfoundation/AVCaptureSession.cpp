/*
 * Runs a camera's stream and spreads its frames over the session's outputs. Starting hands the
 * camera input's stream a sink; each frame that arrives becomes the latest frame and goes to the
 * outputs whose connection is enabled. The mutex guards the lists, the preset, the running flag
 * and the stream pointer. Streams are started and stopped, connections updated and outputs called
 * after it is released, working from copies taken under it, since those calls may come back to the
 * session.
 */
#include "avfoundation/AVCaptureSession.h"

#include <algorithm>

namespace avfoundation {

namespace {

struct PresetFormat {
    const char* preset;
    CaptureFormat format;
};

// The presets a session accepts, with the sensor frame size each gives.
constexpr PresetFormat kPresets[] = {
    {AVCaptureSessionPresetHigh, {1920, 1080}},
    {AVCaptureSessionPreset1280x720, {1280, 720}},
    {AVCaptureSessionPresetMedium, {640, 360}},
    {AVCaptureSessionPreset640x480, {640, 480}},
};

// The result points into the static table, so it stays valid; an unknown name gives null.
const PresetFormat* findPreset(const AVCaptureSessionPreset& preset) {
    for (const auto& p : kPresets) {
        if (preset == p.preset) return &p;
    }
    return nullptr;
}

template <class T>
bool containsObject(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::shared_ptr<AVCaptureSession> AVCaptureSession::make() { return std::make_shared<AVCaptureSession>(Token{}); }

AVCaptureSession::AVCaptureSession(Token) {}

// runningStream_ is a raw pointer into an input. It is still valid here because inputs_ is
// destroyed after this body, and removeInput clears it before dropping the input.
AVCaptureSession::~AVCaptureSession() {
    if (runningStream_) runningStream_->stop();
}

bool AVCaptureSession::canSetSessionPreset(const AVCaptureSessionPreset& preset) const {
    return findPreset(preset) != nullptr;
}

AVCaptureSessionPreset AVCaptureSession::sessionPreset() const {
    std::lock_guard lock(mutex_);
    return preset_;
}

// An unknown preset leaves the old one in place. A stream already running keeps the format it was
// started with; the new one is used at the next start.
void AVCaptureSession::setSessionPreset(const AVCaptureSessionPreset& preset) {
    if (!findPreset(preset)) return;
    std::lock_guard lock(mutex_);
    preset_ = preset;
}

CaptureFormat AVCaptureSession::format() const {
    std::lock_guard lock(mutex_);
    // Needs no null check as long as preset_ names a table entry: the setter lets no other name
    // in, and the initial value must be one too.
    return findPreset(preset_)->format;
}

// The caller must hold mutex_.
std::shared_ptr<AVCaptureDeviceInput> AVCaptureSession::cameraInputLocked() const {
    for (const auto& input : inputs_) {
        if (auto camera = std::dynamic_pointer_cast<AVCaptureDeviceInput>(input)) return camera;
    }
    return nullptr;
}

bool AVCaptureSession::canAddInput(const std::shared_ptr<AVCaptureInput>& input) const {
    if (!input) return false;
    std::lock_guard lock(mutex_);
    if (containsObject(inputs_, input)) return false;
    // A second camera is refused; inputs of other kinds are not limited.
    return !(std::dynamic_pointer_cast<AVCaptureDeviceInput>(input) && cameraInputLocked());
}

void AVCaptureSession::addInput(const std::shared_ptr<AVCaptureInput>& input) {
    if (!canAddInput(input)) return;
    bool startStream = false;
    {
        std::lock_guard lock(mutex_);
        inputs_.push_back(input);
        // True when the session was started before it had a camera, or lost its camera while
        // running; the new input then brings the frames.
        startStream = running_ && !runningStream_;
    }
    // Done before the stream starts, so the first frame finds the connections attached.
    updateConnections();
    if (startStream) startRunning();
}

void AVCaptureSession::removeInput(const std::shared_ptr<AVCaptureInput>& input) {
    CaptureStream* stop = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(inputs_.begin(), inputs_.end(), input);
        if (it == inputs_.end()) return;
        // Only the camera whose stream is running is stopped. running_ stays true, so adding
        // another camera resumes the frames without a new startRunning.
        if (auto camera = std::dynamic_pointer_cast<AVCaptureDeviceInput>(input);
            camera && runningStream_ == &camera->stream()) {
            stop = runningStream_;
            runningStream_ = nullptr;
        }
        inputs_.erase(it);
    }
    // Outside the lock because frameArrived takes it: a stop that waited for a frame in progress
    // could otherwise not finish. The caller's reference keeps the stream alive after the erase.
    if (stop) stop->stop();
    updateConnections();
}

std::vector<std::shared_ptr<AVCaptureInput>> AVCaptureSession::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

bool AVCaptureSession::canAddOutput(const AVCaptureOutputRef& output) const {
    if (!output) return false;
    std::lock_guard lock(mutex_);
    return !containsObject(outputs_, output);
}

void AVCaptureSession::addOutput(const AVCaptureOutputRef& output) {
    if (!canAddOutput(output)) return;
    // Must come before setOwner, since removeOutput clears the owner and detaches the connection.
    if (auto previous = output->owner(); previous && previous.get() != this) previous->removeOutput(output);
    output->setOwner(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        outputs_.push_back(output);
    }
    updateConnections();
}

// A frame already being handed out may still reach the output, because frameArrived works from a
// copy of the list.
void AVCaptureSession::removeOutput(const AVCaptureOutputRef& output) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(outputs_.begin(), outputs_.end(), output);
        if (it == outputs_.end()) return;
        outputs_.erase(it);
    }
    output->setOwner(nullptr);
    output->connection()->detach();
    output->sessionStopped();
}

std::vector<AVCaptureOutputRef> AVCaptureSession::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void AVCaptureSession::registerPreviewConnection(const AVCaptureConnectionRef& connection) {
    {
        std::lock_guard lock(mutex_);
        previewConnections_.push_back(connection);
    }
    updateConnections();
}

// Brings every connection in line with the current camera: all are attached with its position, or
// all detached when there is none. Previews are held weakly, and those that have gone are dropped
// from the list here.
void AVCaptureSession::updateConnections() {
    std::vector<AVCaptureConnectionRef> connections;
    std::shared_ptr<AVCaptureDeviceInput> camera;
    {
        std::lock_guard lock(mutex_);
        camera = cameraInputLocked();
        for (const auto& output : outputs_) connections.push_back(output->connection());
        std::erase_if(previewConnections_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : previewConnections_) {
            if (auto c = weak.lock()) connections.push_back(c);
        }
    }
    for (const auto& c : connections) {
        if (camera) {
            c->attach(shared_from_this(), camera->device()->position());
        } else {
            c->detach();
        }
    }
}

// The session counts as running even without a camera, which lets addInput start the stream later.
// A second call while a stream runs changes nothing.
void AVCaptureSession::startRunning() {
    std::shared_ptr<AVCaptureDeviceInput> camera;
    CaptureFormat format;
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        if (runningStream_) return;
        camera = cameraInputLocked();
        if (!camera) return;
        runningStream_ = &camera->stream();
        format = findPreset(preset_)->format;
    }
    // The stream ends before the session does (stopRunning, removeInput, destructor), so
    // the sink's raw reference never outlives it.
    camera->stream().start(format, [this](CaptureFrame frame) { frameArrived(std::move(frame)); });
}

void AVCaptureSession::stopRunning() {
    CaptureStream* stream = nullptr;
    std::vector<AVCaptureOutputRef> outputs;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        // Cleared under the same lock frameArrived checks it with, so a frame arriving after this
        // is dropped and cannot become the latest again.
        running_ = false;
        stream = runningStream_;
        runningStream_ = nullptr;
        outputs = outputs_;
    }
    if (stream) stream->stop();
    {
        std::lock_guard lock(mutex_);
        latest_.reset();
    }
    // Told after the stream is stopped, so that the outputs reset their per-run state once frames
    // have ended.
    for (const auto& output : outputs) output->sessionStopped();
}

bool AVCaptureSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::shared_ptr<const CaptureFrame> AVCaptureSession::latestFrame() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

AVCaptureDevicePosition AVCaptureSession::cameraPosition() const {
    std::lock_guard lock(mutex_);
    auto camera = cameraInputLocked();
    return camera ? camera->device()->position() : AVCaptureDevicePosition::unspecified;
}

void AVCaptureSession::frameArrived(CaptureFrame frame) {
    // One constant frame is shared by latest_ and the outputs, so it is not copied for each of
    // them.
    auto shared = std::make_shared<const CaptureFrame>(std::move(frame));
    std::vector<AVCaptureOutputRef> outputs;
    AVCaptureDevicePosition position = AVCaptureDevicePosition::unspecified;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        latest_ = shared;
        outputs = outputs_;
        if (auto camera = cameraInputLocked()) position = camera->device()->position();
    }
    for (const auto& output : outputs) {
        // A disabled connection holds back its own output alone; the frame is still kept as the
        // latest.
        if (output->connection()->isEnabled()) output->frameArrived(shared, position);
    }
}

}  // namespace avfoundation
