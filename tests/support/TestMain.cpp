#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/RunLoop.h"

namespace {

// Every test starts on the manual clock with an empty main run loop, so that no
// timer or task of one test reaches the next.
class MainRunLoopReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { foundation::RunLoop::main().useManualClock(); }
    void OnTestEnd(const ::testing::TestInfo&) override { foundation::RunLoop::main().useManualClock(); }
};

}  // namespace

int main(int argc, char** argv) {
    // No test reaches an outside host: unless a test points them at its own loopback
    // server, analytics events and service calls go to a closed loopback port.
    for (const char* name : {"KAVORI_ANALYTICS_TRACK_URL"}) ::setenv(name, "https://127.0.0.1:9/track", 0);
    for (const char* name : {"KAVORI_ASIA_PACIFIC_FACE_URL", "KAVORI_ASIA_PACIFIC_DOCUMENT_URL", "KAVORI_INDIA_FACE_URL"}) {
        ::setenv(name, "https://127.0.0.1:9", 0);
    }
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new MainRunLoopReset);
    return RUN_ALL_TESTS();
}
