// Uploads over loopback HTTPS to the local verification service, through the SDK's
// real caller path - LMNetworkRequests::upload with an in-memory JPEG, as the service
// calls make it - beside a floor that does the same required work with plain libcurl:
// write the multipart body to a file, then post that file on a kept-alive connection.
// Bodies of 1 KB (the per-request cost), 2 MB and 50 MB, interleaved in one run.
//
// Counters: bytes_per_second, and extra_peak_MB, the resident memory the upload adds at
// its peak over what the process held before it (the caller's image included in that),
// which must stay flat from 2 MB to 50 MB.
//
//   build/release/benchmarks/net/net_benchmarks --benchmark_repetitions=6
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "Core/KavoriSDK.h"
#include "Network/LMNetworkRequests.h"
#include "VerificationService.h"
#include "foundation/RunLoop.h"
#include "net/MultipartFormData.h"

namespace {

namespace fs = std::filesystem;

// The process's resident memory: now and at its peak since the last reset (kB).
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return 0;
}

// Starts a new peak measurement from the current resident size.
long resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKilobytes("VmRSS");
}

double extraPeakMegabytes(long startKilobytes) {
    return static_cast<double>(statusKilobytes("VmHWM") - startKilobytes) / 1024.0;
}

struct Setup {
    verification::VerificationService service{{.keepPartContents = false}};
    fs::path folder;
    std::size_t imageSize = 0;
    foundation::SharedBytes image;

    Setup() {
        folder = fs::temp_directory_path() / ("kavori-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("KAVORI_ANALYTICS_TRACK_URL", (service.baseURL() + "/track").c_str(), 1);
        kavori::KavoriSDK::initialize("sample-app", "sample-key", kavori::KavoriParams::Region::asiaPacific,
                                      kavori::KavoriParams::Product::product0);
        net::URLSessionConfiguration configuration = net::URLSessionConfiguration::defaultConfiguration();
        configuration.trustAnchorFile = service.caFile();
        configuration.temporaryDirectory = folder;
        configuration.timeoutIntervalForResource = 120;
        kavori::LMNetworkRequests::session.store(net::URLSession::make(configuration));
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // An in-memory JPEG-tagged image of `size` bytes of noise; only one is kept at a time.
    const foundation::SharedBytes& imageOf(std::size_t size) {
        if (size == imageSize) return image;
        image = foundation::SharedBytes();
        foundation::Bytes bytes(size);
        std::mt19937 random(7);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        bytes[0] = 0xFF;
        bytes[1] = 0xD8;
        image = std::move(bytes);
        imageSize = size;
        return image;
    }

    std::string url() const { return service.baseURL() + "/v1/photo/liveness"; }
};

std::unique_ptr<Setup> gSetup;

Setup& setup() {
    if (!gSetup) gSetup = std::make_unique<Setup>();
    return *gSetup;
}

const foundation::Dictionary kFields{{"isBackCamera", "no"}, {"clientId", "bench"}};

void BM_UploadThroughSDK(benchmark::State& state) {
    Setup& s = setup();
    const foundation::SharedBytes& image = s.imageOf(static_cast<std::size_t>(state.range(0)));
    const long start = resetPeak();
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        kavori::LMNetworkRequests::upload(s.url(), {{"image", image}}, kFields, std::nullopt,
                                          [&](std::optional<foundation::Error> error, std::optional<foundation::Dictionary>) {
                                              ok = !error;
                                              done = true;
                                          });
        foundation::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(120));
        if (!ok) state.SkipWithError("upload failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["extra_peak_MB"] = extraPeakMegabytes(start);
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The floor: the same body, written to a file as the upload must, posted with plain
// libcurl on one easy handle (so one kept-alive connection).
void BM_PlainCurlWritingTheBodyFile(benchmark::State& state) {
    Setup& s = setup();
    const foundation::SharedBytes& image = s.imageOf(static_cast<std::size_t>(state.range(0)));
    const long start = resetPeak();
    net::MultipartFormData form;
    for (const auto& [name, value] : kFields) form.append(*value.string(), name);
    form.append(image, "image", "image.jpg", "image/jpeg");

    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Content-Type: " + form.contentType()).c_str());
    headers = curl_slist_append(headers, "appId: sample-app");
    headers = curl_slist_append(headers, "appKey: sample-key");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, s.url().c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, s.service.caFile().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    const fs::path bodyPath = s.folder / "floor-body";
    for (auto _ : state) {
        std::FILE* body = std::fopen(bodyPath.c_str(), "w+b");
        std::setvbuf(body, nullptr, _IOFBF, 512 * 1024);
        const auto written = form.writeEncodedData(body);
        std::fflush(body);
        std::rewind(body);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(written.value()));
        curl_easy_setopt(easy, CURLOPT_READDATA, body);
        const CURLcode code = curl_easy_perform(easy);
        std::fclose(body);
        fs::remove(bodyPath);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status != 200) state.SkipWithError("curl upload failed");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["extra_peak_MB"] = extraPeakMegabytes(start);
}

constexpr std::int64_t kTiny = 1024;
constexpr std::int64_t kSmall = 2 * 1024 * 1024;
constexpr std::int64_t kLarge = 50 * 1024 * 1024;

BENCHMARK(BM_UploadThroughSDK)->Arg(kTiny)->Arg(kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCurlWritingTheBodyFile)->Arg(kTiny)->Arg(kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadThroughSDK)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_PlainCurlWritingTheBodyFile)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The service's certificate folder (its private key included) and the body folder
    // go with the setup, before the process exits.
    gSetup.reset();
    return 0;
}
