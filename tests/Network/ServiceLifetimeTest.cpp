// The local service used by the network and screen tests: one stopped right after it
// started must stop, however its listening thread is scheduled.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "VerificationService.h"

namespace {

TEST(ServiceLifetimeTest, AServiceStoppedAtOnceAfterStartingStops) {
    auto cycles = std::async(std::launch::async, [] {
        for (int i = 0; i < 12; ++i) {
            verification::VerificationService service;
            if (!service.isRunning()) return false;
        }
        return true;
    });
    if (cycles.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
        ADD_FAILURE() << "a service stopped right after it started never stopped";
        std::fflush(nullptr);
        std::_Exit(1);  // the stuck join cannot be undone
    }
    EXPECT_TRUE(cycles.get());
}

}  // namespace
