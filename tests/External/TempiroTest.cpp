/*
 * Checks a countdown ring that moves on by timer firings on the main run loop, covering its count,
 * label, colours, drawing and lifetime. The helper ticks() advances the loop one fire interval at
 * a time, so results depend on the number of firings and not on real time. The recorder is
 * attached before a test calls start, because start reports the first count at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/Tempiro.h"
#include "foundation/RunLoop.h"
#include "graphics/UIImage.h"
#include "uikit/UILabel.h"
#include "uikit/ViewRenderer.h"

using kavori::Tempiro;
using foundation::RunLoop;
using graphics::UIColor;

namespace {

// Counts and events go into one list, so their order can be checked too: a start from 10 gives
// "10" and then "start".
struct Recorder : kavori::TempiroDelegate {
    std::vector<std::string> heard;
    void timerDidUpdateCounterValueWithNewValue(int v) override { heard.push_back(std::to_string(v)); }
    void timerDidStart() override { heard.push_back("start"); }
    void timerDidEnd() override { heard.push_back("end"); }
};

void ticks(int n) {
    // Advancing in single intervals makes ticks(100) a hundred separate firings, and the rounding
    // error of the summed 0.01 builds up as the tests expect.
    for (int i = 0; i < n; ++i) RunLoop::main().advance(foundation::seconds(Tempiro::fireInterval));
}

struct TempiroTest : ::testing::Test {
    std::shared_ptr<Tempiro> ring = Tempiro::make({0, 0, 100, 100});
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    void SetUp() override { ring->delegate = recorder; }
    // This needs a ring whose label has been made; with isLabelHidden set there is none.
    std::string label() { return ring->counterLabel()->text().value_or("(none)"); }
};

TEST_F(TempiroTest, CountsTicksNotTime) {
    ring->start(10, 1.0);
    EXPECT_EQ(label(), "10");
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"10", "start"}));
    // (tick, count) as the sum of 0.01s gives them: 9 on the 100th, 7 only on the 301st.
    const std::pair<int, int> rows[] = {{99, 10}, {100, 9}, {199, 9}, {200, 8}, {300, 8}, {301, 7}, {900, 2},
                                        {901, 1}, {1000, 1}};
    // The rows hold ticks counted from the start, so each step runs only the difference: after row
    // 100, row 199 takes 99 more.
    int done = 0;
    for (auto [tick, count] : rows) {
        ticks(tick - done);
        done = tick;
        EXPECT_EQ(ring->currentCounterValue(), count) << "tick " << tick;
    }
    EXPECT_EQ(recorder->heard.back(), "1");
    // The sum of 1000 steps of 0.01 is still a hair under 10, so the count is 1 until one more
    // tick. The same rounding delays 7 from tick 300 to 301.
    ticks(1);  // the 1001st
    EXPECT_EQ(label(), "0");
    ASSERT_GE(recorder->heard.size(), 2u);
    EXPECT_EQ(recorder->heard[recorder->heard.size() - 2], "0");
    EXPECT_EQ(recorder->heard.back(), "end");
    EXPECT_EQ(RunLoop::main().pendingTimerCount(), 0u);
    ticks(50);
    EXPECT_EQ(recorder->heard.back(), "end");  // nothing after the end
    EXPECT_GE(ring->elapsedTime, 10.0);        // kept until the owner clears it
}

TEST_F(TempiroTest, TheLineColourStepsByWholeIntervals) {
    // The colour changes around 4, 7 and 11 seconds of the twelve. The rows sit on either side of
    // ticks 400, 700 and 1100 and leave those out, since rounding decides them.
    ring->start(12, 1.0);
    const UIColor green = UIColor::rgb255(39, 174, 96), orange = UIColor::rgb255(242, 153, 74),
                  red = UIColor::rgb255(235, 87, 87);
    // (tick, colour after it)
    const std::pair<int, UIColor> rows[] = {{1, green},   {399, green}, {401, orange}, {699, orange},
                                            {701, red},   {1099, red},  {1101, UIColor::black()}};
    int done = 0;
    for (auto [tick, colour] : rows) {
        ticks(tick - done);
        done = tick;
        EXPECT_EQ(ring->lineColor, colour) << "tick " << tick;
    }
}

TEST_F(TempiroTest, ASecondStartReplacesTheTimer) {
    ring->start(10, 1.0);
    ticks(150);
    ring->start(3, 1.0);
    EXPECT_EQ(RunLoop::main().pendingTimerCount(), 1u);
    EXPECT_EQ(ring->currentCounterValue(), 3);
    // Three seconds take 301 ticks because of the rounding described above. If the first timer
    // still ran beside the second, the count would not fit; the single "end" shows that the
    // replaced run finishes without reporting one.
    ticks(301);
    EXPECT_EQ(ring->currentCounterValue(), 0);
    EXPECT_EQ(std::count(recorder->heard.begin(), recorder->heard.end(), "end"), 1);
}

TEST_F(TempiroTest, FinishingTextMinutesAndHiddenLabel) {
    ring->timerFinishingText = "Done";
    // With an interval of 0.5 the only count lasts 50 ticks, and the 51st allows for rounding.
    ring->start(1, 0.5);
    ticks(51);
    EXPECT_EQ(label(), "Done");

    auto minutes = Tempiro::make({0, 0, 80, 80});
    minutes->useMinutesAndSecondsRepresentation = true;
    minutes->start(75, 1.0);
    // 75 seconds are one minute and 15. Seconds are padded to two digits, minutes are not.
    EXPECT_EQ(minutes->counterLabel()->text(), "1:15");
    EXPECT_EQ(Tempiro::minutesAndSeconds(5), "0:05");
    EXPECT_EQ(Tempiro::minutesAndSeconds(600), "10:00");

    auto hidden = Tempiro::make({0, 0, 80, 80});
    auto heard = std::make_shared<Recorder>();
    hidden->delegate = heard;
    hidden->isLabelHidden = true;
    hidden->start(2, 1.0);
    EXPECT_TRUE(hidden->subviews().empty());  // no label was made
    EXPECT_EQ(heard->heard, (std::vector<std::string>{"2", "start"}));
}

TEST_F(TempiroTest, TheOwnersClearingRefreshesAndInforms) {
    ring->start(10, 1.0);
    ticks(120);
    // What the gesture screen does between gestures.
    ring->setCurrentCounterValue(0);
    // The ring holds its timer weakly, so it has to be locked and may already be gone.
    if (auto t = ring->timer.lock()) t->invalidate();
    ring->elapsedTime = 0;
    ring->setNeedsDisplay();
    ring->lineColor = UIColor::clear();
    EXPECT_EQ(label(), "0");
    // Setting the count by hand updates the label and tells the delegate, but it does not count as
    // an end.
    EXPECT_EQ(recorder->heard.back(), "0");
    ticks(10);
    EXPECT_EQ(ring->currentCounterValue(), 0);
    EXPECT_EQ(RunLoop::main().pendingTimerCount(), 0u);
}

TEST_F(TempiroTest, ARunningRingLivesUntilItsTimerEnds) {
    std::weak_ptr<Tempiro> weak = ring;
    ring->start(1, 1.0);
    // The test gives up its own reference, and from here the pending timer is what keeps the ring
    // alive.
    ring.reset();
    EXPECT_FALSE(weak.expired());
    ticks(101);
    RunLoop::main().advance(foundation::seconds(0.01));  // the loop drops the invalidated timer
    EXPECT_TRUE(weak.expired());
}

TEST_F(TempiroTest, DrawsTheRemainingArcInTheLineColourAndTheElapsedInTheTrail) {
    // With a radius of 50 and a width of 6 the line covers distances 44 to 50 from the centre. The
    // probes at 33 across and 33 up (about 46.7) and at 47 below hit its middle, and those at 30
    // fall inside the ring.
    ring->lineWidth = 6;
    ring->trailLineColor = UIColor::blue();
    ring->start(4, 1.0);
    ticks(100);  // a quarter elapsed: twelve to three o'clock is trail
    auto image = uikit::ViewRenderer::renderImage(*ring);
    auto px = [&](int x, int y) { return image->bitmap().at<cv::Vec4b>(y, x); };
    EXPECT_EQ(px(50 + 33, 50 - 33), cv::Vec4b(255, 0, 0, 255));          // between 12 and 3: elapsed, blue
    // Pixels are stored blue first, so the green (39, 174, 96) reads as 96, 174, 39.
    EXPECT_EQ(px(50, 50 + 47), cv::Vec4b(96, 174, 39, 255));             // six o'clock: remaining, green
    // Inside the ring nothing is filled. (Not at the very centre: the count's glyph
    // passes a pixel from it, and any other font or hinting would cover it.)
    EXPECT_EQ(px(50, 50 + 30)[3], 0);
    EXPECT_EQ(px(50 - 30, 50)[3], 0);
    EXPECT_EQ(px(50 + 30, 50)[3], 0);
    EXPECT_EQ(ring->layer()->cornerRadius, 50);
    EXPECT_TRUE(ring->clipsToBounds());
}

// Sides of 100 and 80 differ, and make refuses them by ending the process. EXPECT_DEATH runs the
// call in a child process and looks for the message in its error output.
TEST(TempiroDeathTest, ANonSquareFrameIsRefused) {
    EXPECT_DEATH(Tempiro::make({0, 0, 100, 80}), "Please use a rectangle frame for Tempiro");
}

}  // namespace
