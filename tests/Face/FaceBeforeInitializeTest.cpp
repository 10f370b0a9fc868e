// Starting the face flow before KavoriSDK::initialize can only be seen in a process
// that has not called it: this file comes first in its binary (ctest runs each test alone).
#include <gtest/gtest.h>

#include "Face/FaceScreenFixture.h"

namespace {

class FaceBeforeInitializeTest : public kavori::testing::FaceScreenFixture {};

TEST_F(FaceBeforeInitializeTest, StartReportsError6WithTheHostsScreenAndPresentsNothing) {
    ASSERT_FALSE(kavori::KavoriSDK::isInitialized()) << "run this test before any initialize()";
    for (bool instructions : {false, true}) {
        calls.clear();
        auto config = std::make_shared<kavori::LMFaceConfig>();
        config->setShouldShowInstructionsPage(instructions);
        kavori::LMFaceViewController::start(host, config, recorder());
        ASSERT_EQ(calls.size(), 1u);  // at once, before start returns
        EXPECT_EQ(calls[0].error->code, 6);
        EXPECT_EQ(calls[0].error->localizedDescription(),
                  kavori::KavoriParams::defaultMessage(kavori::KavoriParams::Error::sdkNotInitialized));
        EXPECT_FALSE(calls[0].result);
        EXPECT_EQ(calls[0].presenting, host);
        advance(0.5);
        EXPECT_EQ(host->presentedViewController(), nullptr);
    }
}

}  // namespace
