// Runs the local verification service until interrupted:
//   verification-service [--port N] [--app-id ID] [--app-key KEY]
//                        [--certificate server.pem --key server-key.pem --ca ca.pem]
// It prints its base URL and the CA file a client must trust, then serves. Without
// certificate files it makes its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>
#include <unistd.h>

#include "VerificationService.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) {
    interrupted = 1;
}

}  // namespace

int main(int argc, char** argv) {
    verification::VerificationService::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            options.port = std::atoi(argv[++i]);
        } else if (arg == "--app-id" && hasValue) {
            options.appId = argv[++i];
        } else if (arg == "--app-key" && hasValue) {
            options.appKey = argv[++i];
        } else if ((arg == "--certificate" || arg == "--key" || arg == "--ca") && hasValue) {
            if (!options.certificateFiles) options.certificateFiles.emplace();
            auto& files = *options.certificateFiles;
            (arg == "--certificate" ? files.certificateFile : arg == "--key" ? files.privateKeyFile : files.caFile) =
                argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--port N] [--app-id ID] [--app-key KEY] "
                         "[--certificate server.pem --key server-key.pem --ca ca.pem]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.certificateFiles && (options.certificateFiles->certificateFile.empty() ||
                                     options.certificateFiles->privateKeyFile.empty() ||
                                     options.certificateFiles->caFile.empty())) {
        std::fprintf(stderr, "verification-service: --certificate, --key and --ca go together\n");
        return 2;
    }
    // The signals stay blocked except inside sigsuspend() below: one that arrives before
    // the wait starts is kept pending rather than lost, and the server's threads (which
    // inherit the mask) never take it.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    verification::VerificationService service(options);
    if (!service.isRunning()) {
        std::fprintf(stderr, "verification-service: %s\n", service.error().c_str());
        return 1;
    }
    const std::string base = service.baseURL();
    std::printf("verification service on %s\ntrust anchor (CA file): %s\nappId: %s (appKey as given)\n", base.c_str(),
                service.caFile().c_str(), options.appId.c_str());
    // Every setting a host needs to talk only to this service: all three service hosts
    // (the face match goes to the document host in the Asia-Pacific region), the
    // analytics sink and the trust anchor.
    std::printf("settings for the SDK (paste into the host's shell):\n");
    for (const char* name : {"KAVORI_ASIA_PACIFIC_FACE_URL", "KAVORI_ASIA_PACIFIC_DOCUMENT_URL", "KAVORI_INDIA_FACE_URL"}) {
        std::printf("export %s=%s\n", name, base.c_str());
    }
    std::printf("export KAVORI_ANALYTICS_TRACK_URL=%s/track\n", base.c_str());
    std::printf("export KAVORI_TRUST_ANCHOR_FILE=%s\n", service.caFile().c_str());
    std::fflush(stdout);
    while (!interrupted) sigsuspend(&waitMask);
    service.stop();
    return 0;
}
