// The image pipelines beside their floor, in one run: the floor is libjpeg-turbo's own
// decode plus the encodes the pipeline must make, with nothing else.
//
//   face:     decode a 1280 x 720 camera JPEG (tagged right), cropFace with liveness crops
//   document: decode a 4032 x 3024 JPEG, crop 2800 x 1760, encode at 0.9, save with metadata
#include <filesystem>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include "Core/GlobalMethods.h"
#include "Face/TextureLiveness.h"
#include "foundation/FileManager.h"
#include "imageio/JPEGCodec.h"

namespace {

// Something like a photograph: smooth shading with fine grain, so that it compresses
// like one.
foundation::Bytes cameraJpeg(int w, int h, graphics::UIImageOrientation tag) {
    cv::Mat bgr(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(60 + 120 * x / w), static_cast<uchar>(90 + 80 * y / h),
                                                static_cast<uchar>(140 + 60 * (x + y) / (w + h)));
    cv::Mat grain(h, w, CV_8UC3);
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(6));
    bgr += grain;
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return *imageio::JPEGCodec::encode(*graphics::UIImage::make(bgra, 1, tag), 0.9);
}

const foundation::Bytes& faceJpeg() {
    static const foundation::Bytes bytes = cameraJpeg(1280, 720, graphics::UIImageOrientation::right);
    return bytes;
}

const foundation::Bytes& documentJpeg() {
    static const foundation::Bytes bytes = cameraJpeg(4032, 3024, graphics::UIImageOrientation::up);
    return bytes;
}

struct Turbo {
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    ~Turbo() {
        tjDestroy(decoder);
        tjDestroy(encoder);
    }

    cv::Mat decode(const foundation::Bytes& jpeg) {
        int w = 0, h = 0, sub = 0, cs = 0;
        tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs);
        cv::Mat out(h, w, CV_8UC4);
        tjDecompress2(decoder, jpeg.data(), jpeg.size(), out.data, w, static_cast<int>(out.step[0]), h, TJPF_BGRA, 0);
        return out;
    }

    std::size_t encode(const cv::Mat& bgra, int quality) {
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(encoder, bgra.data, bgra.cols, static_cast<int>(bgra.step[0]), bgra.rows, TJPF_BGRA, &jpeg, &size,
                    TJSAMP_420, quality, 0);
        tjFree(jpeg);
        return size;
    }
};

void BM_FaceFloor(benchmark::State& state) {
    Turbo turbo;
    for (auto _ : state) {
        // The same encodes as the pipeline (full frame and face crop at 0.9, three small
        // crops at 0.8), taken straight from the decoded pixels.
        cv::Mat frame = turbo.decode(faceJpeg());
        benchmark::DoNotOptimize(turbo.encode(frame, 90));
        benchmark::DoNotOptimize(turbo.encode(frame(cv::Rect(316, 124, 470, 470)), 90));
        benchmark::DoNotOptimize(turbo.encode(frame(cv::Rect(249, 57, 190, 190)), 80));
        benchmark::DoNotOptimize(turbo.encode(frame(cv::Rect(400, 300, 190, 190)), 80));
        benchmark::DoNotOptimize(turbo.encode(frame(cv::Rect(0, 0, 128, 72)), 80));
    }
}
BENCHMARK(BM_FaceFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaceCropFace(benchmark::State& state) {
    const graphics::CGRect bounds{0, 0, 375, 667}, face{100, 200, 175, 175};
    for (auto _ : state) {
        auto frame = imageio::JPEGCodec::decode(faceJpeg());
        auto images = kavori::TextureLiveness::shared().cropFace(frame, true, true, bounds, face);
        if (!images) state.SkipWithError("cropFace gave nothing");
        benchmark::DoNotOptimize(images);
    }
}
BENCHMARK(BM_FaceCropFace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentFloor(benchmark::State& state) {
    Turbo turbo;
    for (auto _ : state) {
        cv::Mat frame = turbo.decode(documentJpeg());
        benchmark::DoNotOptimize(turbo.encode(frame(cv::Rect(616, 632, 2800, 1760)), 90));
    }
}
BENCHMARK(BM_DocumentFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentPath(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kavori-images-benchmark";
    std::filesystem::create_directories(folder);
    foundation::FileManager::defaultManager().setDocumentsDirectory(folder);
    const foundation::Dictionary metadata{
        {"Orientation", foundation::Value(1)},
        {"{Exif}", foundation::Value(foundation::Dictionary{{"ExposureTime", foundation::Value(1.0 / 60)},
                                                            {"FNumber", foundation::Value(1.8)},
                                                            {"ISOSpeedRatings", foundation::Value(foundation::Array{
                                                                                    foundation::Value(100)})},
                                                            {"LensModel", foundation::Value("back camera")}})},
        {"{TIFF}", foundation::Value(foundation::Dictionary{{"Make", foundation::Value("Kavori")}})},
    };
    for (auto _ : state) {
        auto frame = imageio::JPEGCodec::decode(documentJpeg());
        auto crop = kavori::TextureLiveness::shared().cropImage(*frame, {616, 632, 2800, 1760});
        auto jpeg = imageio::JPEGCodec::encode(*crop, 0.9);
        const std::string path = kavori::GlobalMethods::shared().saveImage(*jpeg, metadata);
        if (path.empty()) state.SkipWithError("save failed");
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DocumentPath)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Make the sample files before timing anything.
    (void)faceJpeg();
    (void)documentJpeg();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
