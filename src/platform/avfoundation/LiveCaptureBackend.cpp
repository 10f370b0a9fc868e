/*
 * Plays one video source as a camera. The backend keeps the source's name and the detector in a
 * shared state; openStream() checks the asked ID against that name, opens the source and hands the
 * open capture to a new stream. start() launches a thread that reads a picture, fits it to the
 * format, finds its faces and passes both to the sink, until stop() or a failed read ends the
 * loop. stop() joins that thread, so the sink gets nothing after it returns.
 */
#include "avfoundation/LiveCaptureBackend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <opencv2/videoio.hpp>

#include "avfoundation/CameraAccessSetting.h"
#include "avfoundation/CaptureError.h"
#include "avfoundation/SensorFrames.h"

namespace avfoundation {

namespace {

constexpr const char* kFrontSuffix = "#front";
constexpr const char* kBackSuffix = "#back";
constexpr double kDefaultFramesPerSecond = 30;

// Digits only: "0" is a device, "-1" and "cam0" are not. The empty string needs its own test
// because all_of is true of no characters.
bool isDeviceIndex(const std::string& source) {
    return !source.empty() && std::all_of(source.begin(), source.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isDevicePath(const std::string& source) { return source.rfind("/dev/video", 0) == 0; }

// Opens the source the way its name says: a V4L2 device by index or path, an image
// sequence by its printf pattern, anything else as a video file.
bool openSource(cv::VideoCapture& capture, const std::string& source) {
    // stoi throws for a run of digits too large for an int; the catch below turns that into a
    // source that does not open.
    try {
        if (isDeviceIndex(source)) return capture.open(std::stoi(source), cv::CAP_V4L2);
        if (isDevicePath(source)) return capture.open(source, cv::CAP_V4L2);
        // Tested before the file check, since a pattern such as frames/%04d.png is not itself the
        // name of a file and would be turned away there.
        if (source.find('%') != std::string::npos) return capture.open(source, cv::CAP_IMAGES);
        // Asked to open a file that is not there, OpenCV tries every reader and prints
        // each one's complaint.
        std::error_code error;
        if (!std::filesystem::is_regular_file(source, error)) return false;
        return capture.open(source, cv::CAP_ANY);
    } catch (const std::exception&) {
        // OpenCV throws for some malformed names; the source just does not open.
        return false;
    }
}

// Undoes the IDs made by devices(): "0#front" has 7 characters, 6 of them the suffix, which leaves
// "0". An ID without either suffix, or with nothing before it, gives the empty string.
std::string sourceOf(const std::string& uniqueID) {
    for (const char* suffix : {kFrontSuffix, kBackSuffix}) {
        const std::string s = suffix;
        if (uniqueID.size() > s.size() && uniqueID.compare(uniqueID.size() - s.size(), s.size(), s) == 0) {
            return uniqueID.substr(0, uniqueID.size() - s.size());
        }
    }
    return {};
}

// Numbers start at 1 again for each picture and follow the detector's order, so the same ID in two
// frames need not mean the same face.
std::vector<SensorFace> sensorFaces(const std::vector<DetectedFace>& detected) {
    std::vector<SensorFace> faces;
    std::int64_t id = 1;
    for (const auto& d : detected) faces.push_back(sensorFaceFromUpright(id++, d.bounds, d.rollAngle, d.yawAngle));
    return faces;
}

}  // namespace

struct LiveCaptureBackend::State {
    std::mutex mutex;
    std::string source;
    std::shared_ptr<FaceDetector> detector;
    CameraAccessSetting access;
};

// Reads its source on a thread of its own, from start() until stop().
class LiveCaptureBackend::Stream final : public CaptureStream {
public:
    Stream(cv::VideoCapture capture, bool isDevice, std::shared_ptr<FaceDetector> detector)
        : capture_(std::move(capture)), isDevice_(isDevice), detector_(std::move(detector)) {}
    ~Stream() override { stop(); }

    void start(const CaptureFormat& format, Sink sink) override {
        // Ends an earlier run first: assigning to a std::thread that is still joinable terminates
        // the program, and two threads would read one capture.
        stop();
        if (isDevice_) {
            capture_.set(cv::CAP_PROP_FRAME_WIDTH, format.width);
            capture_.set(cv::CAP_PROP_FRAME_HEIGHT, format.height);
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = false;
        }
        thread_ = std::thread([this, format, sink = std::move(sink)] { run(format, sink); });
    }

    // Does no harm before start() or when repeated, as joinable() is then false. The sink runs on
    // the thread joined here, so the call has to come from another one. A read or detection under
    // way is finished first.
    void stop() override {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex that run() holds while testing the flag, so the notification
            // cannot fall between its test and its sleep.
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run(const CaptureFormat& format, const Sink& sink) {
        // An image sequence has no rate of its own (OpenCV answers 1).
        double fps = isDevice_ || capture_.getBackendName() == "CV_IMAGES" ? 0 : capture_.get(cv::CAP_PROP_FPS);
        // Written as a negated range so that NaN, which fails both comparisons, takes the default
        // too.
        if (!(fps > 0 && fps < 1000)) fps = kDefaultFramesPerSecond;
        const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / fps));
        auto next = std::chrono::steady_clock::now();
        cv::Mat raw;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            // A file or sequence ends; the session keeps its last frame.
            if (!capture_.read(raw) || raw.empty()) return;
            cv::Mat upright = uprightPictureForFormat(raw, format);
            std::vector<DetectedFace> detected;
            if (detector_) detected = detector_->detect(upright);
            sink(CaptureFrame{sensorFrameFromUpright(upright), sensorFaces(detected), foundation::RunLoop::main().now()});
            if (isDevice_) continue;  // a device paces itself
            // The deadline moves by whole intervals, so time spent on the frame comes out of the
            // wait: at 25 frames a second the interval is 40 ms, and 15 ms of work leaves 25 ms.
            // If the deadline has already passed, the wait ends at once.
            next += interval;
            std::unique_lock lock(mutex_);
            // True when stop() cut the wait short, false when the next frame is due.
            if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
        }
    }

    cv::VideoCapture capture_;
    bool isDevice_;
    std::shared_ptr<FaceDetector> detector_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

LiveCaptureBackend::LiveCaptureBackend(std::string source, std::shared_ptr<FaceDetector> detector)
    : state_(std::make_shared<State>()) {
    state_->source = std::move(source);
    state_->detector = std::move(detector);
}

LiveCaptureBackend::~LiveCaptureBackend() = default;

void LiveCaptureBackend::setAuthorization(AVAuthorizationStatus status, bool grantsWhenAsked) {
    state_->access.set(status, grantsWhenAsked);
}

bool LiveCaptureBackend::isAvailable() const {
    std::string source;
    {
        std::lock_guard lock(state_->mutex);
        source = state_->source;
    }
    // Opened after the lock is released, so a slow open does not hold up other calls; the local
    // capture closes the source again on return.
    cv::VideoCapture capture;
    return openSource(capture, source);
}

std::vector<CaptureDeviceDescription> LiveCaptureBackend::devices() {
    std::lock_guard lock(state_->mutex);
    const std::string name = "Live camera " + state_->source;
    return {
        {state_->source + kFrontSuffix, name, AVCaptureDevicePosition::front, false},
        {state_->source + kBackSuffix, name, AVCaptureDevicePosition::back, false},
    };
}

AVAuthorizationStatus LiveCaptureBackend::authorizationStatus() { return state_->access.status(); }

bool LiveCaptureBackend::answerAccessRequest() { return state_->access.answerRequest(); }

foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error> LiveCaptureBackend::openStream(
    const std::string& uniqueID) {
    using Result = foundation::Expected<std::unique_ptr<CaptureStream>, foundation::Error>;
    std::string source;
    std::shared_ptr<FaceDetector> detector;
    {
        std::lock_guard lock(state_->mutex);
        source = state_->source;
        detector = state_->detector;
    }
    // Either suffix will do: the position it names makes no difference to the stream.
    if (sourceOf(uniqueID) != source) {
        return Result::failure(captureError(AVError::deviceNotConnected, "The camera is not connected"));
    }
    cv::VideoCapture capture;
    if (!openSource(capture, source)) {
        return Result::failure(captureError(AVError::deviceNotConnected, "The camera cannot be opened: " + source));
    }
    const bool isDevice = isDeviceIndex(source) || isDevicePath(source);
    return std::unique_ptr<CaptureStream>(std::make_unique<Stream>(std::move(capture), isDevice, std::move(detector)));
}

foundation::Expected<void> LiveCaptureBackend::lockForConfiguration(const std::string&) { return {}; }

// Off succeeds because there is nothing to switch off; every other mode fails, whatever the ID or
// level.
foundation::Expected<void> LiveCaptureBackend::setTorch(const std::string&, AVCaptureTorchMode mode, float) {
    if (mode == AVCaptureTorchMode::off) return {};
    return captureFailure(AVError::torchLevelUnavailable, "The camera has no torch");
}

}  // namespace avfoundation
