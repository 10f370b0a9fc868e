/*
 * Draws a countdown ring with a number in its middle and reports progress to a delegate. start
 * fixes the total time and schedules a repeating timer; each tick adds fireInterval to
 * elapsedTime, which alone determines the ring's angle, its colour and the count. Changes of count
 * go through setCurrentCounterValue, which refreshes the label and informs the delegate. When the
 * total is reached, end shows zero, stops the timer and reports the finish.
 */
#include "External/Tempiro.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "graphics/UIBezierPath.h"
#include "uikit/NSCoder.h"
#include "uikit/UIClassRegistry.h"
#include "uikit/UIGraphics.h"
#include "uikit/UILabel.h"

namespace kavori {

using graphics::UIColor;

Tempiro::Tempiro() = default;

// The frame must be square, otherwise the process aborts. Half the width as corner radius then
// clips the view to a circle: a side of 100 gives a radius of 50.
Tempiro::Tempiro(graphics::CGRect frame) : uikit::UIView(frame) {
    if (frame.size.width != frame.size.height) {
        std::fprintf(stderr, "Fatal error: Please use a rectangle frame for Tempiro\n");
        std::abort();
    }
    layer()->cornerRadius = frame.size.width / 2;
    setClipsToBounds(true);
}

void Tempiro::setCurrentCounterValue(int value) {
    currentCounterValue_ = value;
    redrawCounterLabel();
}

void Tempiro::start(int value, double stepInterval) {
    uikit::assertMainThread("Tempiro::start");
    beginingValue = value;
    interval = stepInterval;
    totalTime = value * stepInterval;
    elapsedTime = 0;
    setCurrentCounterValue(value);
    // A restart must stop the earlier timer, or both would advance elapsedTime and the countdown
    // would run too fast. The delegate gets no timerDidEnd for the run cut short.
    if (auto running = timer.lock()) running->invalidate();
    // The timer's block holds the ring: a running ring lives until its timer ends.
    auto self = std::static_pointer_cast<Tempiro>(shared_from_this());
    timer = foundation::RunLoop::main().scheduleTimer(foundation::seconds(fireInterval), true,
                                                      [self](foundation::Timer&) { self->timerFired(); });
    if (auto d = delegate.lock()) d->timerDidStart();
}

void Tempiro::timerFired() {
    elapsedTime += fireInterval;
    // Written as a negation so that a total that is not a number also ends the run; a zero or
    // negative total ends on the first tick.
    if (!(elapsedTime < totalTime)) {
        end();
        return;
    }
    updateLineColor();
    setNeedsDisplay();
    // Truncation gives the whole steps passed: from 10 with an interval of 1, 3.4 seconds give n =
    // 3 and a count of 7. The comparison below limits updates to real changes, although ticks come
    // more often.
    const int n = static_cast<int>(elapsedTime / interval);
    const int count = beginingValue - n;
    if (count != currentCounterValue_) setCurrentCounterValue(count);
}

// The delegate hears the value 0 first and timerDidEnd last, when the timer is already stopped, so
// it may start a new run from there.
void Tempiro::end() {
    setCurrentCounterValue(0);
    if (auto running = timer.lock()) running->invalidate();
    if (auto d = delegate.lock()) d->timerDidEnd();
}

void Tempiro::updateLineColor() {
    // The bands count elapsed steps, not remaining ones. With an interval of 1 the colour changes
    // at 4, 7 and 11 seconds. A line colour set beforehand lasts until the first tick that gets
    // here.
    const auto n = static_cast<long long>(elapsedTime / interval);
    if (n <= 3) lineColor = UIColor::rgb255(39, 174, 96);
    else if (n <= 6) lineColor = UIColor::rgb255(242, 153, 74);
    else if (n <= 10) lineColor = UIColor::rgb255(235, 87, 87);
    else lineColor = UIColor::black();
}

std::shared_ptr<uikit::UILabel> Tempiro::counterLabel() {
    // Created on first use, so font, text colour and bounds are read at that moment; later changes
    // to those fields do not reach an existing label.
    if (!counterLabel_) {
        counterLabel_ = uikit::UILabel::make(bounds());
        counterLabel_->setTextAlignment(uikit::NSTextAlignment::center);
        if (labelFont) counterLabel_->setFont(*labelFont);
        if (labelTextColor) counterLabel_->setTextColor(*labelTextColor);
        addSubview(counterLabel_);
    }
    return counterLabel_;
}

void Tempiro::redrawCounterLabel() {
    if (!isLabelHidden) {
        auto label = counterLabel();
        if (timerFinishingText && currentCounterValue_ == 0) {
            label->setText(*timerFinishingText);
        } else {
            label->setText(useMinutesAndSecondsRepresentation ? minutesAndSeconds(currentCounterValue_)
                                                              : std::to_string(currentCounterValue_));
        }
    }
    // The delegate is informed even when the label is hidden.
    if (auto d = delegate.lock()) d->timerDidUpdateCounterValueWithNewValue(currentCounterValue_);
}

std::string Tempiro::minutesAndSeconds(int s) {
    const int minutes = s / 60;
    // 125 gives 2 minutes and 5 seconds, shown as "2:05". There is no hour part: 3600 becomes
    // "60:00".
    const int seconds = s - 60 * minutes;
    return std::to_string(minutes) + ":" + (seconds <= 9 ? "0" : "") + std::to_string(seconds);
}

void Tempiro::draw(graphics::CGRect r) {
    auto* context = uikit::UIGraphicsGetCurrentContext();
    if (!context) return;
    constexpr double pi = std::numbers::pi;
    // A stroke lies half on each side of its path, so the line width is taken off first: 100 wide
    // with a line of 10 gives radius 45 and an outer edge at 50.
    const double radius = (r.width() - lineWidth) * 0.5;
    const graphics::CGPoint centre{r.midX(), r.midY()};
    const double a = elapsedTime * 2 * pi / totalTime;

    // Angles start at twelve o'clock, -pi/2, and run clockwise. With 2.5 of 10 seconds gone, a is
    // pi/2: the trail covers -pi/2 to 0 and the remaining arc 0 to 3pi/2, which is twelve o'clock
    // again.
    auto remaining = graphics::UIBezierPath::arc(centre, radius, a - pi / 2, 3 * pi / 2, true);
    remaining.lineWidth = lineWidth;
    context->stroke(remaining, lineColor);
    auto elapsed = graphics::UIBezierPath::arc(centre, radius, -pi / 2, a - pi / 2, true);
    elapsed.lineWidth = lineWidth;
    context->stroke(elapsed, trailLineColor);
}

// Each value is checked before it is stored, so a wrong type leaves the field as it was. Keys not
// handled here go to UIView.
uikit::KeyValueResult Tempiro::setValueForKey(const std::string& key, const foundation::Value& value) {
    using uikit::KeyValueResult;
    auto color = [&]() { return uikit::NSCoder::colorFromValue(value); };
    if (key == "lineWidth") {
        if (!value.number()) return KeyValueResult::wrongType;
        lineWidth = *value.number();
        return KeyValueResult::set;
    }
    if (key == "lineColor" || key == "trailLineColor" || key == "labelTextColor") {
        auto c = color();
        if (!c) return KeyValueResult::wrongType;
        if (key == "lineColor") lineColor = *c;
        else if (key == "trailLineColor") trailLineColor = *c;
        else labelTextColor = *c;
        return KeyValueResult::set;
    }
    if (key == "isLabelHidden") {
        if (!value.boolean()) return KeyValueResult::wrongType;
        isLabelHidden = *value.boolean();
        return KeyValueResult::set;
    }
    if (key == "labelFont") {
        auto f = uikit::NSCoder::fontFromValue(value);
        if (!f) return KeyValueResult::wrongType;
        labelFont = *f;
        return KeyValueResult::set;
    }
    if (key == "timerFinishingText") {
        if (!value.string()) return KeyValueResult::wrongType;
        timerFinishingText = *value.string();
        return KeyValueResult::set;
    }
    return uikit::UIView::setValueForKey(key, value);
}

}  // namespace kavori

using kavori::Tempiro;
UIKIT_REGISTER_VIEW(Tempiro);
