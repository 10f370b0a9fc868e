// One frame of the live camera, as its stream thread handles it: a 1280 x 720 BGR
// webcam picture cut to the portrait shape, scaled to the 720 x 1280 upright picture,
// searched for faces and turned to the landscape sensor frame. Beside it, in the same
// run, its floor: the detector alone on the finished upright picture. One core
// (camera_benchmarks sets OpenCV to one thread).
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "avfoundation/HaarFaceDetector.h"
#include "avfoundation/SensorFrames.h"
#include "support/TestPhotos.h"

namespace {

// The astronaut's photograph framed as a landscape webcam shows a person: scaled to the
// frame's height, centred on a grey background.
cv::Mat webcamFrame() {
    std::string why;
    const cv::Mat photo = kavori::testing::readTestPhoto("astronaut.png", why);
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(128, 128, 128));
    if (photo.empty()) return frame;
    cv::Mat scaled;
    cv::resize(photo, scaled, {720, 720}, 0, 0, cv::INTER_CUBIC);
    scaled.copyTo(frame(cv::Rect(280, 0, 720, 720)));
    return frame;
}

std::unique_ptr<avfoundation::HaarFaceDetector> detectorFor(benchmark::State& state) {
    auto made = avfoundation::HaarFaceDetector::make();
    if (!made.hasValue()) {
        state.SkipWithError(made.error().localizedDescription().c_str());
        return nullptr;
    }
    return std::move(made).value();
}

const avfoundation::CaptureFormat k720p{1280, 720};

void BM_LiveCameraFrame(benchmark::State& state) {
    auto detector = detectorFor(state);
    if (!detector) return;
    const cv::Mat raw = webcamFrame();
    std::size_t faces = 0;
    for (auto _ : state) {
        const cv::Mat upright = avfoundation::uprightPictureForFormat(raw, k720p);
        faces = detector->detect(upright).size();
        cv::Mat sensor = avfoundation::sensorFrameFromUpright(upright);
        benchmark::DoNotOptimize(sensor.data);
    }
    state.SetItemsProcessed(state.iterations());  // items_per_second: frames a second
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_LiveCameraFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveCameraFrameFloor(benchmark::State& state) {
    auto detector = detectorFor(state);
    if (!detector) return;
    const cv::Mat upright = avfoundation::uprightPictureForFormat(webcamFrame(), k720p);
    std::size_t faces = 0;
    for (auto _ : state) {
        faces = detector->detect(upright).size();
        benchmark::DoNotOptimize(faces);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_LiveCameraFrameFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
