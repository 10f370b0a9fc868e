// The live camera's face detector on a 1280 x 720 frame, beside its floor in the same
// run: one frontal cascade pass over the same reduced picture, which the detector
// makes five of (upright, turned both ways, profile and its mirror). One core.
//
// The frame is a real photograph: the astronaut's portrait scaled to the frame's width,
// keeping its proportions, and cut to 720 rows around her face.
#include <cmath>
#include <cstdio>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "avfoundation/HaarFaceDetector.h"
#include "support/TestPhotos.h"

namespace {

cv::Mat g_frame;  // BGRA, 1280 x 720

bool makeFrame() {
    std::string why;
    const cv::Mat photo = kavori::testing::readTestPhoto("astronaut.png", why);
    if (photo.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    cv::Mat scaled;
    cv::resize(photo, scaled, {1280, 1280}, 0, 0, cv::INTER_CUBIC);
    cv::cvtColor(scaled(cv::Rect(0, 0, 1280, 720)), g_frame, cv::COLOR_BGR2BGRA);
    return true;
}

std::unique_ptr<avfoundation::HaarFaceDetector> makeDetector(benchmark::State& state) {
    auto made = avfoundation::HaarFaceDetector::make();
    if (!made.hasValue()) {
        state.SkipWithError(made.error().localizedDescription().c_str());
        return nullptr;
    }
    return std::move(made).value();
}

void BM_HaarFaceDetector(benchmark::State& state) {
    auto detector = makeDetector(state);
    if (!detector) return;
    std::size_t faces = 0;
    for (auto _ : state) {
        faces = detector->detect(g_frame).size();
        benchmark::DoNotOptimize(faces);
    }
    state.SetItemsProcessed(state.iterations());  // items_per_second: analysed frames a second
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_HaarFaceDetector)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrontalPassFloor(benchmark::State& state) {
    auto detector = makeDetector(state);
    if (!detector) return;
    cv::CascadeClassifier frontal(
        (avfoundation::HaarFaceDetector::defaultCascadeDirectory() / avfoundation::HaarFaceDetector::Options{}.frontalCascade)
            .string());
    cv::Mat grey, reduced;
    cv::cvtColor(g_frame, grey, cv::COLOR_BGRA2GRAY);
    cv::resize(grey, reduced, detector->analysisSize(g_frame.size()), 0, 0, cv::INTER_AREA);
    const int side = detector->minimumAnalysedFaceSide();
    std::vector<cv::Rect> faces;
    for (auto _ : state) {
        frontal.detectMultiScale(reduced, faces, 1.1, 3, 0, cv::Size(side, side));
        benchmark::DoNotOptimize(faces.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["faces"] = static_cast<double>(faces.size());
}
BENCHMARK(BM_FrontalPassFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    if (!makeFrame()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
