// Upload of 2 MB and 50 MB image files over loopback HTTPS to the local verification
// service: the SDK's HTTP client (body built into a temporary file, then streamed)
// beside plain libcurl posting the same finished body from a file, in the same run.
// Counters: bytes per second, and the process's peak resident memory after the run,
// which must not grow with the body size (the service keeps only part sizes).
//
//   build/release/benchmarks/net/net_benchmarks
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "VerificationService.h"
#include "foundation/RunLoop.h"
#include "net/URLSession.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
    verification::VerificationService service{{.keepPartContents = false}};
    fs::path folder;
    std::shared_ptr<net::URLSession> session;

    Setup() {
        folder = fs::temp_directory_path() / ("kavori-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        net::URLSessionConfiguration configuration = net::URLSessionConfiguration::defaultConfiguration();
        configuration.trustAnchorFile = service.caFile();
        configuration.temporaryDirectory = folder;
        configuration.timeoutIntervalForResource = 120;
        session = net::URLSession::make(configuration);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // An image file of `size` bytes of noise.
    fs::path image(std::size_t size) {
        const fs::path path = folder / ("image-" + std::to_string(size) + ".jpg");
        if (fs::exists(path)) return path;
        // Written in slices: the benchmark itself must not raise the memory peak.
        std::ofstream out(path, std::ios::binary);
        std::mt19937 random(7);
        std::vector<char> slice(1024 * 1024);
        for (std::size_t written = 0; written < size; written += slice.size()) {
            for (char& b : slice) b = static_cast<char>(random());
            if (written == 0) {
                slice[0] = static_cast<char>(0xFF);
                slice[1] = static_cast<char>(0xD8);
            }
            out.write(slice.data(), static_cast<std::streamsize>(std::min(slice.size(), size - written)));
        }
        return path;
    }

    std::string url() const { return service.baseURL() + "/v1/photo/liveness"; }
};

Setup& setup() {
    static Setup* s = new Setup();
    return *s;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

net::HTTPHeaders serviceHeaders() {
    return {{"appId", "sample-app"}, {"appKey", "sample-key"}};
}

void BM_UploadThroughSession(benchmark::State& state) {
    Setup& s = setup();
    const fs::path file = s.image(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        s.session->upload(
            [file](net::MultipartFormData& form) {
                form.append("no", "isBackCamera");
                form.append(file, "image", "image.jpg", "image/jpeg");
            },
            0, s.url(), net::HTTPMethod::post, serviceHeaders(), [&](net::MultipartEncodingResult encoded) {
                if (!encoded.request) {
                    done = true;
                    return;
                }
                encoded.request->validate({"application/json"})
                    .responseJSON(net::JSONReadingOptions::allowFragments, [&](net::DataResponse<foundation::Value> r) {
                        ok = r.result.hasValue() && r.response && r.response->statusCode() == 200;
                        done = true;
                    });
            });
        foundation::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(120));
        if (!ok) state.SkipWithError("upload failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

// Building the body file alone, the part of an upload that plain curl is spared.
void BM_BuildBodyFile(benchmark::State& state) {
    Setup& s = setup();
    const fs::path file = s.image(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        net::MultipartFormData form;
        form.append("no", "isBackCamera");
        form.append(file, "image", "image.jpg", "image/jpeg");
        std::FILE* out = std::tmpfile();
        auto written = form.writeEncodedData(out);
        std::fflush(out);
        std::fclose(out);
        if (!written.hasValue()) state.SkipWithError("body not written");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

void BM_PlainCurlFromFile(benchmark::State& state) {
    Setup& s = setup();
    const fs::path file = s.image(static_cast<std::size_t>(state.range(0)));
    // The same finished body the client would send, written once.
    net::MultipartFormData form;
    form.append("no", "isBackCamera");
    form.append(file, "image", "image.jpg", "image/jpeg");
    const fs::path bodyPath = s.folder / ("body-" + std::to_string(state.range(0)));
    {
        std::FILE* out = std::fopen(bodyPath.c_str(), "wb");
        (void)form.writeEncodedData(out);
        std::fclose(out);
    }
    const auto length = static_cast<curl_off_t>(fs::file_size(bodyPath));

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
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, length);
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    for (auto _ : state) {
        std::FILE* in = std::fopen(bodyPath.c_str(), "rb");
        curl_easy_setopt(easy, CURLOPT_READDATA, in);
        const CURLcode code = curl_easy_perform(easy);
        std::fclose(in);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status != 200) state.SkipWithError("curl upload failed");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    fs::remove(bodyPath);
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

constexpr std::int64_t kSmall = 2 * 1024 * 1024;
constexpr std::int64_t kLarge = 50 * 1024 * 1024;

// Small bodies first, so that the peak after the large ones shows any growth.
BENCHMARK(BM_BuildBodyFile)->Arg(kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadThroughSession)->Arg(kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCurlFromFile)->Arg(kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildBodyFile)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadThroughSession)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainCurlFromFile)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
