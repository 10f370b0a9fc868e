#pragma once

namespace kavori {

// What the countdown ring tells its delegate. Every operation is optional: the
// defaults do nothing. timerDidPause and timerDidResume are never sent (the ring has
// no pause). Called on the main thread.
class TempiroDelegate {
public:
    virtual ~TempiroDelegate() = default;

    virtual void timerDidUpdateCounterValueWithNewValue(int newValue) { (void)newValue; }
    virtual void timerDidStart() {}
    virtual void timerDidPause() {}
    virtual void timerDidResume() {}
    virtual void timerDidEnd() {}
};

}  // namespace kavori
