// The image pipelines beside their floors, in one run, under the default allocator.
// A floor does the work the pipeline must do, with the fastest straightforward calls
// and every buffer kept between calls as a careful program would keep it:
//
//   face:     decode a 1280 x 720 camera JPEG tagged right, turn it upright, encode it
//             and the face crop at 0.9; mirror the wider crop, resize it, its central
//             half and the frame, and encode those three at 0.8
//   document: a still of 2, 12 or 48 MP, and the crop the same share of each (2800 x
//             1760 of 4032 x 3024): libjpeg decodes only the crop's rows and iMCU
//             columns (with the column on each side that makes the kept pixels exact)
//             and reads the rest of the stream to its end, as any decode that refuses a
//             damaged file must; the crop is encoded at 0.9 straight from that buffer and
//             saved with its EXIF and a GPS position, encoded in memory, in one write
//
// The face pipeline's crops sit at fractional origins (as real face rectangles do) and
// are resampled; the floor's crops are at the nearest whole pixels. The document path
// is the camera's own (LMDocCamera::cropStill, then the saver), given a view of the
// picture's own size so that its crop lands on whole pixels as the floor's does.
// rss_MB is the resident memory after each run: flat from run to run, however many
// calls a run makes; faults is the page faults a call, which a buffer kept for reuse
// does not pay again; and BM_MemoryOver1000Calls compares the resident memory after 10
// and after 1,000 calls.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>
// After <cstdio>: jpeglib.h needs FILE declared.
#include <jpeglib.h>

#include "Core/GlobalMethods.h"
#include "Document/LMDocCamera.h"
#include "Face/TextureLiveness.h"
#include "foundation/FileManager.h"
#include "imageio/JPEGCodec.h"
#include "location/CLLocationManager.h"
#include "support/ResidentMemory.h"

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

// A document still of 2, 12 or 48 MP (4:3) and its crop, the same share of each.
struct DocumentStill {
    int width, height;
    cv::Rect crop;
    foundation::Bytes jpeg;
};

const DocumentStill& documentStill(int megapixels) {
    static const auto make = [](int width, int height) {
        const double k = width / 4032.0;
        const cv::Rect crop(static_cast<int>(616 * k), static_cast<int>(632 * k), static_cast<int>(2800 * k),
                            static_cast<int>(1760 * k));
        return DocumentStill{width, height, crop, cameraJpeg(width, height, graphics::UIImageOrientation::up)};
    };
    static const DocumentStill two = make(1632, 1224), twelve = make(4032, 3024), fortyEight = make(8064, 6048);
    return megapixels <= 2 ? two : megapixels <= 12 ? twelve : fortyEight;
}

long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Page faults per call over a benchmark's run.
struct FaultCounter {
    long start = pageFaults();
    void report(benchmark::State& state) const {
        state.counters["faults"] = static_cast<double>(pageFaults() - start) / static_cast<double>(state.iterations());
    }
};

using kavori::benchmarks::residentMegabytes;

// Permission granted and a known position: the saves write GPS metadata.
void grantLocation() {
    location::CLLocationManager::setAuthorizationStatus(location::CLAuthorizationStatus::authorizedWhenInUse);
    location::CLLocationManager::setLastKnownLocation(location::CLLocation{{-33.45, -70.66}, 520});
}

// libjpeg-turbo with its handles, its decode buffer and its output buffer kept.
struct Turbo {
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    cv::Mat decoded;
    unsigned char* out = nullptr;
    unsigned long outCapacity = 0;
    ~Turbo() {
        tjDestroy(decoder);
        tjDestroy(encoder);
        tjFree(out);
    }

    const cv::Mat& decode(const foundation::Bytes& jpeg) {
        int w = 0, h = 0, sub = 0, cs = 0;
        tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs);
        decoded.create(h, w, CV_8UC4);  // kept from the last call when the size is the same
        tjDecompress2(decoder, jpeg.data(), jpeg.size(), decoded.data, w, static_cast<int>(decoded.step[0]), h,
                      TJPF_BGRA, 0);
        return decoded;
    }

    // BGRA or BGR pixels, into the kept output buffer, grown to the worst case once.
    std::size_t encode(const cv::Mat& pixels, int quality) {
        const unsigned long need = tjBufSize(pixels.cols, pixels.rows, TJSAMP_420);
        if (need > outCapacity) {
            tjFree(out);
            out = tjAlloc(static_cast<int>(need));
            outCapacity = need;
        }
        unsigned long size = outCapacity;
        tjCompress2(encoder, pixels.data, pixels.cols, static_cast<int>(pixels.step[0]), pixels.rows,
                    pixels.channels() == 3 ? TJPF_BGR : TJPF_BGRA, &out, &size, TJSAMP_420, quality, TJFLAG_NOREALLOC);
        return size;
    }
};

// Each floor keeps its coder and buffers for the life of the process, as the pipelines
// keep theirs: no repetition pays for faulting in a fresh buffer.
void BM_FaceFloor(benchmark::State& state) {
    static Turbo& turbo = *new Turbo();
    static cv::Mat upright, mirrored, small1, small2, small3;
    for (auto _ : state) {
        cv::rotate(turbo.decode(faceJpeg()), upright, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(turbo.encode(upright, 90));
        benchmark::DoNotOptimize(turbo.encode(upright(cv::Rect(124, 316, 470, 470)), 90));
        cv::flip(upright(cv::Rect(57, 249, 604, 604)), mirrored, 1);
        cv::resize(mirrored, small1, cv::Size(190, 190), 0, 0, cv::INTER_LINEAR);
        cv::resize(mirrored(cv::Rect(151, 151, 302, 302)), small3, cv::Size(190, 190), 0, 0, cv::INTER_LINEAR);
        cv::resize(upright, small2, cv::Size(72, 128), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(turbo.encode(small1, 80));
        benchmark::DoNotOptimize(turbo.encode(small2, 80));
        benchmark::DoNotOptimize(turbo.encode(small3, 80));
    }
    state.counters["rss_MB"] = residentMegabytes();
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
    state.counters["rss_MB"] = residentMegabytes();
}
BENCHMARK(BM_FaceCropFace)->Unit(benchmark::kMillisecond)->UseRealTime();

const foundation::Dictionary& captureMetadata() {
    static const foundation::Dictionary metadata{
        {"Orientation", foundation::Value(1)},
        {"{Exif}", foundation::Value(foundation::Dictionary{{"ExposureTime", foundation::Value(1.0 / 60)},
                                                            {"FNumber", foundation::Value(1.8)},
                                                            {"ISOSpeedRatings", foundation::Value(foundation::Array{
                                                                                    foundation::Value(100)})},
                                                            {"LensModel", foundation::Value("back camera")}})},
        {"{TIFF}", foundation::Value(foundation::Dictionary{{"Make", foundation::Value("Kavori")}})},
    };
    return metadata;
}

std::filesystem::path benchmarkFolder() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kavori-images-benchmark";
    std::filesystem::create_directories(folder);
    return folder;
}

// The same tags, of the same types, the saver writes for captureMetadata() and the
// granted position: the floor's file and the path's are the same bytes.
Exiv2::ExifData captureExif() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Kavori";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 60);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(9, 5);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t{100};
    exif["Exif.Photo.LensModel"] = "back camera";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    exif["Exif.GPSInfo.GPSLatitude"] = "33/1 27/1 0/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    exif["Exif.GPSInfo.GPSLongitude"] = "70/1 39/1 36/1";
    exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(520, 1);
    return exif;
}

// libjpeg's decompressor and a buffer for the crop's rows, kept; the rows of the
// crop's iMCU columns (one column more on each side) are decoded into it as BGR (the
// pixels only go to the encoder, so a fourth byte would be written and read for
// nothing), and the rest of the stream is read to its end.
struct RegionDecoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    cv::Mat rows;
    std::vector<JSAMPROW> pointers;
    std::vector<JSAMPLE> last;
    RegionDecoder() {
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
    }
    ~RegionDecoder() { jpeg_destroy_decompress(&info); }

    // The crop, a view into the kept rows.
    cv::Mat decode(const foundation::Bytes& jpeg, const cv::Rect& crop) {
        jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        JDIMENSION x = static_cast<JDIMENSION>(crop.x - 1), width = static_cast<JDIMENSION>(crop.width + 2);
        jpeg_crop_scanline(&info, &x, &width);
        jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(crop.y));
        rows.create(crop.height, static_cast<int>(info.output_width), CV_8UC3);  // kept when the size is the same
        pointers.resize(static_cast<std::size_t>(crop.height));
        for (int y = 0; y < crop.height; ++y) pointers[static_cast<std::size_t>(y)] = rows.ptr(y);
        for (JDIMENSION done = 0; done < static_cast<JDIMENSION>(crop.height);)
            done += jpeg_read_scanlines(&info, pointers.data() + done, static_cast<JDIMENSION>(crop.height) - done);
        const JDIMENSION left = info.output_height - info.output_scanline;
        last.resize(static_cast<std::size_t>(info.output_width) * 3);
        JSAMPROW lastRow = last.data();
        if (left > 1) jpeg_skip_scanlines(&info, left - 1);
        if (left > 0) jpeg_read_scanlines(&info, &lastRow, 1);
        jpeg_finish_decompress(&info);
        return rows(cv::Rect(crop.x - static_cast<int>(x), 0, crop.width, crop.height));
    }
};

// The encoded crop saved with its EXIF, under the name the saver makes, in one write:
// exiv2 encodes the tags in memory into an APP1 segment, which goes where exiv2's own
// edit puts it (after the encoder's JFIF segment), and the compressed data is written
// from the encoder's buffer as it lies, never copied.
bool saveWithExif(const std::filesystem::path& folder, const unsigned char* jpeg, std::size_t size,
                  std::filesystem::path& path) {
    Exiv2::Blob exif;
    Exiv2::ExifParser::encode(exif, Exiv2::littleEndian, captureExif());
    const std::size_t length = exif.size() + 8;  // the length field and "Exif\0\0"
    if (length > 0xFFFF || size < 4) return false;
    const unsigned char app1[] = {0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
    std::size_t at = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0) at += 2 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    if (at > size) return false;
    iovec parts[] = {{const_cast<unsigned char*>(jpeg), at},
                     {const_cast<unsigned char*>(app1), sizeof app1},
                     {exif.data(), exif.size()},
                     {const_cast<unsigned char*>(jpeg + at), size - at}};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
    path = folder / ("LM" + std::to_string(ms) + ".jpg");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const auto total = static_cast<ssize_t>(size + sizeof app1 + exif.size());
    const bool written = fd >= 0 && ::writev(fd, parts, 4) == total;
    if (fd >= 0) ::close(fd);
    return written;
}

// Each still size keeps its own decoder, buffers and encoder, as a program handling
// stills of one camera would.
void BM_DocumentFloor(benchmark::State& state) {
    const DocumentStill& still = documentStill(static_cast<int>(state.range(0)));
    const std::filesystem::path folder = benchmarkFolder();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    static std::map<int, std::pair<RegionDecoder*, Turbo*>> kept;
    auto& [decoder, turbo] = kept[still.width];
    if (!decoder) decoder = new RegionDecoder(), turbo = new Turbo();
    const FaultCounter faults;
    for (auto _ : state) {
        const std::size_t size = turbo->encode(decoder->decode(still.jpeg, still.crop), 90);
        std::filesystem::path path;
        if (!saveWithExif(folder, turbo->out, size, path)) state.SkipWithError("write failed");
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    faults.report(state);
    state.counters["rss_MB"] = residentMegabytes();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DocumentFloor)->ArgName("MP")->Arg(2)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentPath(benchmark::State& state) {
    const DocumentStill& still = documentStill(static_cast<int>(state.range(0)));
    const std::filesystem::path folder = benchmarkFolder();
    foundation::FileManager::defaultManager().setDocumentsDirectory(folder);
    const graphics::CGSize view{static_cast<double>(still.width), static_cast<double>(still.height)};
    const graphics::CGRect hole(still.crop.x, still.crop.y, still.crop.width, still.crop.height);
    const FaultCounter faults;
    for (auto _ : state) {
        auto jpeg = kavori::LMDocCamera::cropStill(still.jpeg, view, hole);
        const std::string path = jpeg.hasValue() ? kavori::GlobalMethods::shared().saveImage(jpeg.value(), captureMetadata())
                                                 : std::string();
        if (path.empty()) state.SkipWithError("crop or save failed");
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    faults.report(state);
    state.counters["rss_MB"] = residentMegabytes();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DocumentPath)->ArgName("MP")->Arg(2)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory after the 10th and after the 1,000th call of each path: the kept
// buffers are bounded, so the two are the same within a few pages.
void BM_MemoryOver1000Calls(benchmark::State& state) {
    const graphics::CGRect bounds{0, 0, 375, 667}, face{100, 200, 175, 175};
    const std::filesystem::path folder = benchmarkFolder();
    foundation::FileManager::defaultManager().setDocumentsDirectory(folder);
    const bool document = state.range(0) == 1;
    for (auto _ : state) {
        double after10 = 0;
        for (int call = 1; call <= 1000; ++call) {
            if (document) {
                const DocumentStill& still = documentStill(12);
                const auto jpeg = kavori::LMDocCamera::cropStill(
                    still.jpeg, {static_cast<double>(still.width), static_cast<double>(still.height)},
                    {static_cast<double>(still.crop.x), static_cast<double>(still.crop.y),
                     static_cast<double>(still.crop.width), static_cast<double>(still.crop.height)});
                const std::string path = kavori::GlobalMethods::shared().saveImage(jpeg.value(), captureMetadata());
                std::filesystem::remove(path);
            } else {
                auto images = kavori::TextureLiveness::shared().cropFace(imageio::JPEGCodec::decode(faceJpeg()), true,
                                                                         true, bounds, face);
                benchmark::DoNotOptimize(images);
            }
            if (call == 10) after10 = residentMegabytes();
        }
        state.counters["rss_after_10_MB"] = after10;
        state.counters["rss_after_1000_MB"] = residentMegabytes();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MemoryOver1000Calls)->ArgName("document")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // Make the sample files before timing anything.
    (void)faceJpeg();
    (void)documentStill(2);
    grantLocation();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
