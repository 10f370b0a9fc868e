/*
 * Checks the process-wide random source through the draws that arc4random_uniform takes from it. A
 * seed makes the draws repeatable, and a script queues exact values ahead of the generator.
 * Because the source is shared, the fixture returns it to entropy after each of its tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "foundation/RandomSource.h"

using foundation::RandomSource;

namespace {

class RandomSourceTest : public ::testing::Test {
protected:
    void TearDown() override { source().useEntropy(); }
    static RandomSource& source() { return RandomSource::shared(); }

    static std::vector<std::uint32_t> draws(int count, std::uint32_t bound) {
        std::vector<std::uint32_t> out;
        for (int i = 0; i < count; ++i) out.push_back(foundation::arc4random_uniform(bound));
        return out;
    }
};

TEST_F(RandomSourceTest, TheSameSeedGivesTheSameDrawsAndAnotherSeedOthers) {
    source().seed(42);
    const auto first = draws(32, 4);
    source().seed(42);
    EXPECT_EQ(draws(32, 4), first);
    source().seed(43);
    // With 32 draws of four values there are 4^32 possible sequences, so two seeds agreeing by
    // chance is not a practical concern.
    EXPECT_NE(draws(32, 4), first);
}

TEST_F(RandomSourceTest, DrawsStayBelowTheBoundAndReachEveryValue) {
    source().seed(7);
    std::array<int, 4> seen{};
    for (std::uint32_t r : draws(400, 4)) {
        ASSERT_LT(r, 4u);
        ++seen[r];
    }
    // The spread around 100 is about 8.7 (the root of 400 x 1/4 x 3/4), so 60 lies far below it;
    // the fixed seed also makes the counts repeat.
    for (int count : seen) EXPECT_GT(count, 60) << "each of four values should come up about 100 times in 400";
    // No value lies below 0, so a zero bound has its own answer instead of a division by zero.
    EXPECT_EQ(foundation::arc4random_uniform(0), 0u);
    EXPECT_EQ(foundation::arc4random_uniform(1), 0u);
}

TEST_F(RandomSourceTest, ScriptedValuesComeFirstThenTheSeededSequenceGoesOn) {
    source().seed(5);
    const auto unscripted = draws(3, 4);
    source().seed(5);
    source().script({3, 3, 1});
    EXPECT_EQ(source().scriptedRemaining(), 3u);
    EXPECT_EQ(draws(3, 4), (std::vector<std::uint32_t>{3, 3, 1}));
    EXPECT_EQ(source().scriptedRemaining(), 0u);
    EXPECT_EQ(draws(3, 4), unscripted) << "a script does not consume the generator";
}

TEST_F(RandomSourceTest, SeedingDropsAScript) {
    source().script({1, 2});
    source().seed(1);
    EXPECT_EQ(source().scriptedRemaining(), 0u);
}

TEST(RandomSourceDeathTest, AScriptedValueAtOrAboveTheBoundAbortsNamingBoth) {
    // The statement runs in a child process, so the script it leaves behind does not reach the
    // shared source of later tests.
    EXPECT_DEATH(
        {
            RandomSource::shared().script({4});
            foundation::arc4random_uniform(4);
        },
        "scripted value 4 is not below the bound 4");
}

}  // namespace
