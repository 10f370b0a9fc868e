// The image buffers of a document flow: kept while the flow runs, its review and retakes
// included, and handed back once its screens have gone, however the host ends it.
#include <gtest/gtest.h>

#include "Document/DocScreenFixture.h"
#include "graphics/BufferPool.h"

namespace {

using kavori::LMDocReviewViewController;

class DocFlowMemoryTest : public kavori::testing::DocScreenFixture {
protected:
    void SetUp() override {
        DocScreenFixture::SetUp();
        initialize();
        pool.purge();
    }

    // A capture through the screen, with the scripted camera's still.
    void takePicture() {
        auto screen = capture();
        ASSERT_TRUE(screen) << "no capture screen on top";
        screen->captureTapped(nullptr);
        settle();
    }

    bool handedBack() const { return pool.claimCount() == 0 && pool.keptCount() == 0; }

    graphics::BufferPool& pool = graphics::BufferPool::shared();
};

TEST_F(DocFlowMemoryTest, ThroughAReviewAndARetakeTheBuffersStayAndTheyGoWithTheScreens) {
    config->setShouldShowReviewPage(true);
    start();
    takePicture();
    ASSERT_TRUE(top<LMDocReviewViewController>());
    EXPECT_GT(pool.keptCount(), 0u) << "the covered capture screen's flow still runs";
    top<LMDocReviewViewController>()->retakeTapped(nullptr);
    settle();
    ASSERT_TRUE(capture());
    EXPECT_GT(pool.keptCount(), 0u);
    takePicture();
    top<LMDocReviewViewController>()->continueTapped(nullptr);
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GT(pool.keptCount(), 0u) << "nothing has gone yet";

    // The host ends the flow from its own screen, the review on top, and lets go of it.
    host->dismiss(true);
    settle();
    calls.clear();
    settle();
    EXPECT_TRUE(handedBack()) << pool.claimCount() << " claims, " << pool.keptCount() << " buffers kept";
}

TEST_F(DocFlowMemoryTest, DismissingTheCaptureScreenHandsThemBackWhileTheHostStillHoldsIt) {
    start();
    takePicture();
    takePicture();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_GT(pool.keptCount(), 0u);
    calls[1].presenting->dismiss(true);
    settle();
    EXPECT_TRUE(handedBack()) << pool.claimCount() << " claims, " << pool.keptCount() << " buffers kept";
    ASSERT_TRUE(calls[1].presenting);
}

TEST_F(DocFlowMemoryTest, ClosingTheScreenHandsThemBack) {
    start();
    takePicture();
    capture()->cancelAction(nullptr);
    settle();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].error->code, 3);
    EXPECT_TRUE(handedBack()) << pool.claimCount() << " claims, " << pool.keptCount() << " buffers kept";
}

}  // namespace
