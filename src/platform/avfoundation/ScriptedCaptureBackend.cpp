/*
 * Plays prepared scenes as if cameras had filmed them. Cameras and scene sequences live in a state
 * that the backend shares with its streams, so a stream can outlive the backend. openStream()
 * looks up the camera and gives its position to a stream; start() sets a repeating timer on the
 * main run loop, and each tick picks the scene for the frame's number, draws or takes its picture
 * and sends it to the sink with the scene's faces. Changing scenes raises a generation count,
 * which streams compare on their next tick.
 */
#include "avfoundation/ScriptedCaptureBackend.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "avfoundation/CameraAccessSetting.h"
#include "avfoundation/CaptureError.h"
#include "avfoundation/SensorFrames.h"

namespace avfoundation {

namespace {

constexpr int kGeneratedWidth = 720;
constexpr int kGeneratedHeight = 1280;

// Stands in for a position with no scenes or an empty sequence. It has no picture, so tick() draws
// one, with a face from 0.3 to 0.7 of the width and 0.3 to 0.6 of the height.
ScriptedScene defaultScene() {
    return ScriptedScene{nullptr, {ScriptedFace{{0.3, 0.3, 0.4, 0.3}, 0.0, 0.0}}, 1};
}

// The faces reported are the scripted ones; the picture is not searched. IDs run from 1 in the
// scene's order, so a face keeps its ID while its scene lasts.
std::vector<SensorFace> sensorFaces(const std::vector<ScriptedFace>& faces) {
    std::vector<SensorFace> result;
    std::int64_t id = 1;
    for (const auto& f : faces) result.push_back(sensorFaceFromUpright(id++, f.bounds, f.roll, f.yaw));
    return result;
}

}  // namespace

struct ScriptedCaptureBackend::State {
    mutable std::mutex mutex;
    std::vector<Camera> cameras;
    std::map<AVCaptureDevicePosition, std::vector<ScriptedScene>> sequences;
    // Bumped whenever scenes change, so running streams restart their sequence.
    std::uint64_t generation = 0;
    CameraAccessSetting access;
    foundation::Duration frameInterval = foundation::seconds(1.0 / 30);

    // Call with the mutex held, and drop the pointer before releasing it, since setCameras()
    // replaces the vector it points into. The first match wins; null when there is none.
    const Camera* findCamera(const std::string& id) const {
        for (const auto& c : cameras) {
            if (c.uniqueID == id) return &c;
        }
        return nullptr;
    }
};

// Plays the scenes of its camera's position on a main-run-loop timer.
class ScriptedCaptureBackend::Stream final : public CaptureStream {
public:
    Stream(std::shared_ptr<State> state, AVCaptureDevicePosition position)
        : state_(std::move(state)), position_(position) {}
    // The timer's callback holds a bare this, so the timer has to be invalidated before the stream
    // goes.
    ~Stream() override { stop(); }

    void start(const CaptureFormat& format, Sink sink) override {
        stop();
        format_ = format;
        sink_ = std::move(sink);
        frameIndex_ = 0;
        foundation::Duration interval;
        {
            // Read once per start(): a running timer keeps the interval it was given.
            std::lock_guard lock(state_->mutex);
            interval = state_->frameInterval;
        }
        timer_ = foundation::RunLoop::main().scheduleTimer(interval, true, [this](foundation::Timer&) { tick(); });
    }

    void stop() override {
        if (timer_) timer_->invalidate();
        timer_.reset();
        sink_ = nullptr;
    }

private:
    void tick() {
        ScriptedScene scene;
        std::size_t sceneIndex = 0;
        {
            // The scene is copied out under the lock, and the drawing and the sink come after its
            // release. A sink may therefore call the backend, whose mutex is not recursive.
            std::lock_guard lock(state_->mutex);
            // The count is shared by all positions, so new scenes for the back camera restart a
            // front stream too. The cache is keyed by scene index, and index 0 may now be another
            // picture, so it is emptied.
            if (state_->generation != generation_) {
                generation_ = state_->generation;
                frameIndex_ = 0;
                cache_.clear();
            }
            const auto it = state_->sequences.find(position_);
            const std::vector<ScriptedScene> fallback{defaultScene()};
            const auto& scenes = it != state_->sequences.end() && !it->second.empty() ? it->second : fallback;
            // The frame's scene: each lasts its frame count; the last one holds.
            std::uint64_t remaining = frameIndex_;
            // The last scene stands if the loop finds no other. With lengths 3 and 2, frame 4
            // leaves 4 - 3 = 1, below 2, which is the second scene; frame 7 leaves 4, then 2,
            // matches nothing and stays on the second.
            sceneIndex = scenes.size() - 1;
            for (std::size_t i = 0; i < scenes.size(); ++i) {
                // A count of zero or less plays as one frame, so no scene is passed over.
                const auto length = static_cast<std::uint64_t>(std::max(1, scenes[i].frames));
                if (remaining < length) {
                    sceneIndex = i;
                    break;
                }
                remaining -= length;
            }
            scene = scenes[sceneIndex];
        }
        ++frameIndex_;
        auto cached = cache_.find(sceneIndex);
        if (cached == cache_.end()) {
            // A drawn picture uses the same faces that are reported below, so the two agree.
            auto picture = scene.picture ? scene.picture
                                         : generatedPicture(kGeneratedWidth, kGeneratedHeight, scene.faces);
            cached = cache_.emplace(sceneIndex, sensorFrameFromUpright(uprightPictureForFormat(picture->bitmap(), format_)))
                         .first;
        }
        CaptureFrame frame{cached->second, sensorFaces(scene.faces), foundation::RunLoop::main().now()};
        if (sink_) sink_(std::move(frame));
    }

    std::shared_ptr<State> state_;
    AVCaptureDevicePosition position_;
    CaptureFormat format_;
    Sink sink_;
    std::shared_ptr<foundation::Timer> timer_;
    std::uint64_t frameIndex_ = 0;
    std::uint64_t generation_ = 0;
    // Sensor frames per scene of the current generation: immutable, shared with the frames.
    std::map<std::size_t, cv::Mat> cache_;
};

ScriptedCaptureBackend::ScriptedCaptureBackend() : state_(std::make_shared<State>()) {
    state_->cameras = {
        Camera{"scripted-front", "Front Camera", AVCaptureDevicePosition::front, false},
        Camera{"scripted-back", "Back Camera", AVCaptureDevicePosition::back, true},
    };
}

// Open streams play on: they took their camera's position when opened and do not consult this list
// again.
void ScriptedCaptureBackend::setCameras(std::vector<Camera> cameras) {
    std::lock_guard lock(state_->mutex);
    state_->cameras = std::move(cameras);
}

// The change runs with the mutex held, so it must not call back into the backend. When no camera
// has the ID, it is not run and the result is false.
bool ScriptedCaptureBackend::updateCamera(const std::string& uniqueID, const std::function<void(Camera&)>& change) {
    std::lock_guard lock(state_->mutex);
    for (auto& c : state_->cameras) {
        if (c.uniqueID == uniqueID) {
            change(c);
            return true;
        }
    }
    return false;
}

void ScriptedCaptureBackend::setScene(AVCaptureDevicePosition position, ScriptedScene scene) {
    setSequence(position, {std::move(scene)});
}

// Scenes and count change under one lock, so a tick sees both or neither. An empty vector brings
// back the default scene.
void ScriptedCaptureBackend::setSequence(AVCaptureDevicePosition position, std::vector<ScriptedScene> scenes) {
    std::lock_guard lock(state_->mutex);
    state_->sequences[position] = std::move(scenes);
    ++state_->generation;
}

void ScriptedCaptureBackend::setAuthorization(AVAuthorizationStatus status, bool grantsWhenAsked) {
    state_->access.set(status, grantsWhenAsked);
}

std::size_t ScriptedCaptureBackend::accessRequestCount() const { return state_->access.requestCount(); }

foundation::Duration ScriptedCaptureBackend::frameInterval() const {
    std::lock_guard lock(state_->mutex);
    return state_->frameInterval;
}

// Face bounds are fractions of the upright picture, and colours are in BGRA order. Sizes below 1
// are raised to 1, so there is at least one pixel to draw on.
graphics::UIImageRef ScriptedCaptureBackend::generatedPicture(int width, int height,
                                                              const std::vector<ScriptedFace>& faces) {
    width = std::max(1, width);
    height = std::max(1, height);
    cv::Mat pixels(height, width, CV_8UC4);
    // A vertical gradient, so that turns and mirrors of the picture are visible.
    for (int y = 0; y < height; ++y) {
        // Runs from 0 to just under 1: the top row is (200, 170, 120), the row halfway down (160,
        // 150, 150).
        const double t = double(y) / height;
        pixels.row(y).setTo(cv::Scalar(200 - 80 * t, 170 - 40 * t, 120 + 60 * t, 255));
    }
    // A marker in the top-left corner of the upright picture.
    cv::rectangle(pixels, cv::Rect(0, 0, std::max(1, width / 8), std::max(1, height / 16)),
                  cv::Scalar(40, 40, 220, 255), cv::FILLED);
    for (const auto& f : faces) {
        const auto b = f.bounds.standardized();
        const cv::Point centre(int(std::lround(b.midX() * width)), int(std::lround(b.midY() * height)));
        // Half the face's width and height, as ellipse() takes them. On 720 by 1280 the default
        // scene's face has its centre at (360, 576) and half axes of 144 and 192.
        const cv::Size axes(std::max(1, int(b.width() * width / 2)), std::max(1, int(b.height() * height / 2)));
        // In degrees; a face without a roll is drawn upright. As y points down, a positive angle
        // turns clockwise.
        const double angle = f.roll.value_or(0);
        cv::ellipse(pixels, centre, axes, angle, 0, 360, cv::Scalar(150, 180, 230, 255), cv::FILLED, cv::LINE_AA);
        // Eyes above the centre, turned with the face.
        const double radians = angle * CV_PI / 180;
        // For half axes 144 and 192 the eyes lie 57.6 to either side and 48 up before the turn.
        // They are rotated the same way as the ellipse: at 90 degrees their midpoint moves from
        // (0, -48) to (48, 0), seen from the centre.
        for (double side : {-0.4, 0.4}) {
            const double ex = side * axes.width;
            const double ey = -0.25 * axes.height;
            const cv::Point eye(centre.x + int(ex * std::cos(radians) - ey * std::sin(radians)),
                                centre.y + int(ex * std::sin(radians) + ey * std::cos(radians)));
            cv::circle(pixels, eye, std::max(1, axes.width / 8), cv::Scalar(60, 50, 40, 255), cv::FILLED, cv::LINE_AA);
        }
    }
    auto image = graphics::UIImage::make(pixels);
    if (image) image->markOpaque(true);
    return image;
}

graphics::UIImageRef ScriptedCaptureBackend::pictureFromFile(const std::filesystem::path& path) {
    cv::Mat decoded;
    try {
        decoded = cv::imread(path.string(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // OpenCV refuses some files (a declared size beyond its limit) by throwing.
        return nullptr;
    }
    // imread answers a missing file, or one it cannot decode, with an empty matrix instead of
    // throwing.
    if (decoded.empty()) return nullptr;
    cv::Mat bgra;
    // IMREAD_COLOR gives three channels whatever the file holds, dropping any transparency. The
    // conversion fills alpha with 255, so the picture can be marked opaque.
    cv::cvtColor(decoded, bgra, cv::COLOR_BGR2BGRA);
    auto image = graphics::UIImage::make(bgra);
    if (image) image->markOpaque(true);
    return image;
}

std::vector<CaptureDeviceDescription> ScriptedCaptureBackend::devices() {
    std::lock_guard lock(state_->mutex);
    std::vector<CaptureDeviceDescription> result;
    // The failure switches are not listed; they show only when the camera is opened, locked or
    // lit.
    for (const auto& c : state_->cameras) result.push_back({c.uniqueID, c.localizedName, c.position, c.hasTorch});
    return result;
}

AVAuthorizationStatus ScriptedCaptureBackend::authorizationStatus() { return state_->access.status(); }

bool ScriptedCaptureBackend::answerAccessRequest() { return state_->access.answerRequest(); }

foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error> ScriptedCaptureBackend::openStream(
    const std::string& uniqueID) {
    using Result = foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error>;
    std::lock_guard lock(state_->mutex);
    const Camera* camera = state_->findCamera(uniqueID);
    if (!camera) return Result::failure(captureError(AVError::deviceNotConnected, "The camera is not connected"));
    if (camera->failsToOpen) {
        return Result::failure(
            captureError(AVError::deviceAlreadyUsedByAnotherSession, "The camera cannot be opened"));
    }
    // The stream gets the position, not the camera pointer, which must not be used once the lock
    // is gone. Cameras at one position play the same sequence, each stream counting its own
    // frames.
    return std::unique_ptr<CaptureStream>(std::make_unique<Stream>(state_, camera->position));
}

// Only answers whether a lock would be granted: nothing is recorded, and setTorch() does not ask
// for an earlier call.
foundation::Expected<void> ScriptedCaptureBackend::lockForConfiguration(const std::string& uniqueID) {
    std::lock_guard lock(state_->mutex);
    const Camera* camera = state_->findCamera(uniqueID);
    if (!camera) return captureFailure(AVError::deviceNotConnected, "The camera is not connected");
    if (camera->refusesLock) {
        return captureFailure(AVError::deviceLockedForConfigurationByAnotherProcess,
                              "The camera is locked for configuration by another process");
    }
    return {};
}

foundation::Expected<void> ScriptedCaptureBackend::setTorch(const std::string& uniqueID, AVCaptureTorchMode mode,
                                                            float) {
    std::lock_guard lock(state_->mutex);
    const Camera* camera = state_->findCamera(uniqueID);
    if (!camera) return captureFailure(AVError::deviceNotConnected, "The camera is not connected");
    if (!camera->hasTorch) return captureFailure(AVError::torchLevelUnavailable, "The camera has no torch");
    // This refusal concerns switching on only, so off still succeeds for such a camera. The level
    // is ignored and no torch state is kept.
    if (camera->refusesTorchLevel && mode == AVCaptureTorchMode::on) {
        return captureFailure(AVError::torchLevelUnavailable, "The torch level is not available");
    }
    return {};
}

}  // namespace avfoundation
