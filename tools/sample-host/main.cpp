// The sample host application: uses the SDK through its public headers, as a host app
// would. With no arguments it needs no outside network: it starts the local
// verification service on loopback, initialises the SDK and runs the document flow, the
// face flow and a gesture attempt on the scripted cameras, with a scripted user tapping
// through the screens. See sample-host --help.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <variant>

#include "SampleHost.h"
#include "SampleHostOptions.h"

namespace {

// The run's own waits keep to its time limit; a main thread stuck inside one call
// cannot. Past the limit and a grace period the process says so and ends.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : thread_([this, limit = std::chrono::duration<double>(seconds + kGraceSeconds)] {
              std::unique_lock lock(mutex_);
              if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "sample-host: the run is stuck past its time limit; ending it\n");
                  std::_Exit(sample_host::kFlowFailed);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static constexpr double kGraceSeconds = 15;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace sample_host;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv, SAMPLE_HOST_IMAGES_DIR);
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::cout << usageText();
        return kSucceeded;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::cerr << "sample-host: " << error->message << "\n\n" << usageText();
        return kBadInput;
    }
    if (const auto* preview = std::get_if<CameraPreviewRequest>(&parsed)) {
        return showCameraPreview(*preview, SAMPLE_HOST_IMAGES_DIR "/document.jpg", std::cout, std::cerr);
    }
    const auto& options = std::get<SampleHostOptions>(parsed);
    const Watchdog watchdog(options.timeLimit);
    return runSampleHost(options, std::cout, std::cerr);
}
