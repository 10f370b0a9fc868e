#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new MainRunLoopReset);
    return RUN_ALL_TESTS();
}
