// Runs before any test of this binary initialises the SDK.
#include <gtest/gtest.h>

#include "Document/DocScreenFixture.h"

namespace {

class DocBeforeInitializeTest : public kavori::testing::DocScreenFixture {};

TEST_F(DocBeforeInitializeTest, StartBeforeInitializeReportsErrorSixWithTheHostsScreenAndPresentsNothing) {
    // Initialisation is state of the whole process, so the test is meaningless, and stops here, if
    // something initialised the SDK earlier.
    ASSERT_FALSE(kavori::KavoriSDK::isInitialized());
    // The refusal must come before the choice of the first screen, so it has to look the same with
    // and without the instructions page. Clearing the calls keeps the count at one per pass.
    for (bool instructions : {false, true}) {
        calls.clear();
        config->setShouldShowInstructionsPage(instructions);
        start();
        ASSERT_EQ(calls.size(), 1u) << instructions;
        ASSERT_TRUE(calls[0].error);
        EXPECT_EQ(calls[0].error->domain, "KavoriSDK");
        EXPECT_EQ(calls[0].error->code, 6);
        EXPECT_EQ(calls[0].error->localizedDescription(),
                  "SDK not initialized properly. Did you call KavoriSDK.initialize()?");
        EXPECT_FALSE(calls[0].result);
        EXPECT_EQ(calls[0].presenting, host);
        EXPECT_FALSE(host->presentedViewController());
    }
}

}  // namespace
