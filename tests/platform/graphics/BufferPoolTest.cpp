#include <chrono>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/BufferPool.h"

using graphics::BufferPool;

namespace {

class BufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool.purge(); }
    void TearDown() override { pool.purge(); }
    BufferPool& pool = BufferPool::shared();
};

}  // namespace

TEST_F(BufferPoolTest, AFreedBufferServesTheNextMatrixOfItsSize) {
    const uchar* first;
    {
        cv::Mat m = pool.make(720, 1280, CV_8UC4);
        ASSERT_TRUE(m.isContinuous());
        EXPECT_EQ(m.step[0], 1280u * 4);
        first = m.data;
        m.setTo(cv::Scalar(1, 2, 3, 4));
    }
    EXPECT_EQ(pool.keptCount(), 1u);
    cv::Mat again = pool.make(1280, 720, CV_8UC4);  // the same bytes in another shape
    EXPECT_EQ(again.data, first);
    EXPECT_EQ(pool.keptCount(), 0u);
    // A much smaller matrix does not take a big buffer, nor a bigger one a small buffer.
    cv::Mat other = pool.make(100, 1280, CV_8UC4);
    EXPECT_NE(other.data, first);
}

TEST_F(BufferPoolTest, SharedPixelsGoBackOnlyWithTheLastReference) {
    cv::Mat a = pool.make(600, 600, CV_8UC4);
    {
        cv::Mat header = a;
        cv::Mat roi = a(cv::Rect(10, 10, 100, 100));
        a.release();
        EXPECT_EQ(pool.keptCount(), 0u);
        roi.setTo(cv::Scalar::all(9));
    }
    EXPECT_EQ(pool.keptCount(), 1u);
}

TEST_F(BufferPoolTest, SmallMatricesAreLeftToMalloc) {
    { cv::Mat small = pool.make(10, 10, CV_8UC4); }
    EXPECT_EQ(pool.keptCount(), 0u);
}

TEST_F(BufferPoolTest, KeptMemoryStaysBoundedWhateverTheSizes) {
    // Many buffers alive at once, then freed: at most two of a size and the byte bound stay.
    {
        std::vector<cv::Mat> alive;
        for (int i = 0; i < 5; ++i) alive.push_back(pool.make(3024, 4032, CV_8UC4));  // 48 MB each
        for (int i = 0; i < 40; ++i) alive.push_back(pool.make(1000 + 37 * i, 1000, CV_8UC4));
    }
    EXPECT_LE(pool.keptBytes(), BufferPool::kMaxKeptBytes);
    for (int i = 0; i < 5; ++i) cv::Mat m = pool.make(3024, 4032, CV_8UC4);
    EXPECT_LE(pool.keptBytes(), BufferPool::kMaxKeptBytes);
    // A steady loop keeps what it needs and no more.
    for (int i = 0; i < 1000; ++i) {
        cv::Mat frame = pool.make(720, 1280, CV_8UC4);
        cv::Mat crop = pool.make(470, 470, CV_8UC4);
    }
    const std::size_t steady = pool.keptBytes();
    for (int i = 0; i < 1000; ++i) {
        cv::Mat frame = pool.make(720, 1280, CV_8UC4);
        cv::Mat crop = pool.make(470, 470, CV_8UC4);
    }
    EXPECT_EQ(pool.keptBytes(), steady);
}

TEST_F(BufferPoolTest, BuffersFreedOnOtherThreadsAreKept) {
    std::vector<std::future<void>> done;
    for (int t = 0; t < 4; ++t) {
        done.push_back(std::async(std::launch::async, [this] {
            for (int i = 0; i < 50; ++i) {
                cv::Mat m = pool.make(512, 512 + 8 * (i % 3), CV_8UC4);
                m.setTo(cv::Scalar::all(i));
            }
        }));
    }
    for (auto& d : done) ASSERT_EQ(d.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a thread hung";
    EXPECT_LE(pool.keptCount(), 3u * BufferPool::kKeptPerSize);
    EXPECT_GT(pool.keptCount(), 0u);
}

TEST_F(BufferPoolTest, ABufferLargerThanTheBoundPushesOutNothing) {
    { cv::Mat frame = pool.make(3024, 4032, CV_8UC4); }
    ASSERT_EQ(pool.keptCount(), 1u);
    const std::size_t kept = pool.keptBytes();
    // Just more than the whole bound: freed, and the frame's buffer stays.
    { cv::Mat huge = pool.make(10, static_cast<int>(BufferPool::kMaxKeptBytes / 10 + 4096), CV_8UC1); }
    EXPECT_EQ(pool.keptCount(), 1u);
    EXPECT_EQ(pool.keptBytes(), kept);
}

TEST_F(BufferPoolTest, WhenTheLastClaimEndsEveryBufferGoesAndLaterOnesAreKeptAgain) {
    BufferPool::Claim flow = pool.claim();
    BufferPool::Claim capture = pool.claim();
    BufferPool::Claim copy = capture;  // the same claim
    EXPECT_EQ(pool.claimCount(), 2u);
    { cv::Mat frame = pool.make(720, 1280, CV_8UC4); }
    cv::Mat held = pool.make(1080, 1920, CV_8UC4);  // still in use when the flow ends
    EXPECT_EQ(pool.keptCount(), 1u) << "kept while claimed";
    EXPECT_EQ(pool.inUseCount(), 1u);
    capture.reset();
    EXPECT_EQ(pool.keptCount(), 1u) << "a copy still holds the capture's claim";
    copy.reset();
    flow.reset();
    EXPECT_EQ(pool.claimCount(), 0u);
    EXPECT_EQ(pool.keptCount(), 0u);
    // What was in use goes when it comes back, not into the pool.
    held.release();
    EXPECT_EQ(pool.keptCount(), 0u);
    EXPECT_EQ(pool.inUseCount(), 0u);
    // Then the pool keeps again, claimed or not.
    { cv::Mat frame = pool.make(720, 1280, CV_8UC4); }
    EXPECT_EQ(pool.keptCount(), 1u);
}

TEST_F(BufferPoolTest, ANewClaimWhileTheLastOnesBuffersAreOutKeepsThemAgain) {
    BufferPool::Claim flow = pool.claim();
    cv::Mat held = pool.make(720, 1280, CV_8UC4);
    flow.reset();
    BufferPool::Claim next = pool.claim();  // the next flow starts before that buffer is back
    held.release();
    EXPECT_EQ(pool.keptCount(), 1u);
}
