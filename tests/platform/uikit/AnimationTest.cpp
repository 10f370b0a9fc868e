/*
 * Drives view animations by moving the main run loop's clock forward by hand and compares two sets
 * of values: the model, which takes the end value inside the animate call, and the presentation,
 * which eases towards it. Completion handlers write into locals of the test, so those locals have
 * to outlive the loop turns. The loop is shared between tests, which is why elapsed time is
 * measured from a start value.
 */
#include <gtest/gtest.h>

#include <optional>

#include "foundation/RunLoop.h"
#include "uikit/UIView.h"

using namespace uikit;
using foundation::RunLoop;
using foundation::seconds;

namespace {

TEST(AnimationTest, ModelValuesChangeAtOnceAndTheScreenFollowsOverTheDuration) {
    auto view = UIView::make({0, 0, 10, 10});
    std::optional<bool> finished;
    UIView::animate(
        1.0,
        [&] {
            view->setAlpha(0);
            view->setTransform(CGAffineTransform::makeScale(3, 3));
        },
        [&](bool f) { finished = f; });
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->transform(), CGAffineTransform::makeScale(3, 3));
    EXPECT_EQ(view->presentationAlpha(), 1);
    EXPECT_TRUE(view->hasRunningAnimations());

    RunLoop::main().advance(seconds(0.5));
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);  // the ease is symmetric
    // Halfway from scale 1 to scale 3 is 1 + 0.5 * 2 = 2.
    EXPECT_NEAR(view->presentationTransform().a, 2, 1e-9);
    // This tests that the optional is empty, so the handler has not run; it does not test for a
    // false result.
    EXPECT_FALSE(finished);

    RunLoop::main().advance(seconds(0.5));
    EXPECT_EQ(finished, true);
    EXPECT_EQ(view->presentationAlpha(), 0);
    EXPECT_FALSE(view->hasRunningAnimations());
}

TEST(AnimationTest, RemovedAnimationsFinishFalseAndEmptyBlocksFinishOnTheNextTurn) {
    auto view = UIView::make();
    std::optional<bool> finished;
    UIView::animate(1.0, [&] { view->setAlpha(0.2); }, [&](bool f) { finished = f; });
    view->removeAllAnimations();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(finished, false);
    EXPECT_EQ(view->presentationAlpha(), 0.2);

    std::optional<bool> empty;
    UIView::animate(1.0, [] {}, [&](bool f) { empty = f; });
    // Even with nothing to animate, the handler must not run inside the animate call.
    EXPECT_FALSE(empty);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(empty, true);
}

TEST(AnimationTest, CompletionRunsEvenWhenTheViewIsGone) {
    std::optional<bool> finished;
    {
        auto view = UIView::make();
        UIView::animate(0.2, [&] { view->setAlpha(0); }, [&](bool f) { finished = f; });
    }
    RunLoop::main().advance(seconds(0.2));
    EXPECT_EQ(finished, true);
}

TEST(AnimationTest, ChainedAnimationsRunOneAfterTheOther) {
    auto view = UIView::make();
    std::vector<double> times;
    UIView::animate(
        1.0, [&] { view->setTransform(CGAffineTransform::makeScale(2, 2)); },
        [&](bool) {
            times.push_back(foundation::toSeconds(RunLoop::main().now()));
            UIView::animate(0.2, [&] { view->setAlpha(0); },
                            [&](bool) { times.push_back(foundation::toSeconds(RunLoop::main().now())); });
        });
    const double start = foundation::toSeconds(RunLoop::main().now());
    // One advance covers both animations, as 1.0 + 0.2 = 1.2 is below 1.3. The second starts
    // inside the first one's handler.
    RunLoop::main().advance(seconds(1.3));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0] - start, 1.0, 1e-6);
    EXPECT_NEAR(times[1] - start, 1.2, 1e-6);
}

}  // namespace
