#pragma once

#include <memory>
#include <optional>
#include <string>

#include "External/TempiroDelegate.h"
#include "foundation/RunLoop.h"
#include "graphics/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UIView.h"

namespace uikit {
class UILabel;
}

namespace kavori {

// The round countdown of the gesture screen. start() counts down from a whole value
// in steps of `interval` seconds; the ring keeps time by counting ticks of its own
// repeating 0.01-second timer on the main run loop (not by reading a clock), shows
// the count in a centred label, and draws two arcs: the elapsed part clockwise from
// twelve o'clock in trailLineColor, the rest in lineColor, which steps from green
// through orange to red with the whole intervals elapsed. The delegate hears every
// count, the start and the end.
//
// The scheduled timer holds the ring, so a running ring stays alive until its timer
// is invalidated (by end(), a new start(), or its owner through `timer`). Properties
// change nothing on screen until the next drawing or label refresh. The owner may
// read and write elapsedTime, currentCounterValue, timer and lineColor directly.
// Main thread only.
//
//   auto ring = kavori::Tempiro::make({0, 0, 120, 120});   // square frames only
//   ring->delegate = screen;
//   ring->start(10, 1.0);
class Tempiro : public uikit::UIView {
public:
    static constexpr double fireInterval = 0.01;

    // Width must equal height: anything else is a programming error and aborts with
    // "Please use a rectangle frame for Tempiro". The layer's corner radius becomes
    // half the width and the view clips to its bounds.
    explicit Tempiro(graphics::CGRect frame);
    static std::shared_ptr<Tempiro> make(graphics::CGRect frame) { return std::make_shared<Tempiro>(frame); }

    std::string className() const override { return "Tempiro"; }

    graphics::CGFloat lineWidth = 2.0;
    graphics::UIColor lineColor = graphics::UIColor::black();
    graphics::UIColor trailLineColor = graphics::UIColor::lightGray().withAlphaComponent(0.5);
    bool isLabelHidden = false;
    std::optional<uikit::UIFont> labelFont;
    std::optional<graphics::UIColor> labelTextColor;
    std::optional<std::string> timerFinishingText;
    std::weak_ptr<TempiroDelegate> delegate;
    bool useMinutesAndSecondsRepresentation = false;
    // The running tick timer (the run loop holds it; this reference does not).
    std::weak_ptr<foundation::Timer> timer;
    int beginingValue = 1;
    double totalTime = 1.0;
    double elapsedTime = 0.0;
    double interval = 1.0;

    int currentCounterValue() const { return currentCounterValue_; }
    // Refreshes the label and tells the delegate, whether or not the value changed.
    void setCurrentCounterValue(int value);

    // Starts or restarts the countdown. The interval must be positive and finite.
    virtual void start(int beginingValue, double interval);
    // Stops the countdown at 0 and reports the end; elapsedTime is kept.
    virtual void end();
    // The colour step for the whole intervals elapsed.
    virtual void updateLineColor();
    // One tick (called by the timer).
    void timerFired();

    // The count label, made on first use (unless the label is hidden).
    std::shared_ptr<uikit::UILabel> counterLabel();

    // "m:ss": 75 gives 1:15, 5 gives 0:05, 600 gives 10:00.
    static std::string minutesAndSeconds(int seconds);

    bool overridesDraw() const override { return true; }
    void draw(graphics::CGRect rect) override;
    uikit::KeyValueResult setValueForKey(const std::string& key, const foundation::Value& value) override;

private:
    friend class uikit::UIView;
    Tempiro();  // the archive initialiser's: no squareness check, no corner radius
    void redrawCounterLabel();

    int currentCounterValue_ = 0;
    std::shared_ptr<uikit::UILabel> counterLabel_;
};

}  // namespace kavori
