#pragma once

#include <functional>

#include "graphics/BufferPool.h"
#include "uikit/UIView.h"

namespace kavori {

// The image buffers of a camera view's captures, kept for reuse while its flow runs
// (frames, retakes) and handed back once the flow's screens have gone: the camera is
// stopped, the view is in no window and its screen is presented by nothing (a screen
// only covered by another, as by the review screen, is still presented). That is
// checked after a stop and when the view leaves a window, on the main queue, once the
// transition under way has ended; the view's end lets go too. The allocator's free
// memory is handed back then, and once more when the main queue next comes round, after
// what is freed as the screens go; and again after the end of a view that filmed, whose
// session frees its last frames only then. Each capture holds the buffers from its
// still's request until its processing ends, on whatever thread. Main thread, but for a
// capture's claim.
//
//   CaptureBuffers buffers{[this] { return captureSession->isRunning(); }};  // a member
//   buffers.cameraStarted();                       // the session is set up
//   buffers.letGoOnceGone(*this);                  // after a stop; on leaving a window
//   handler = [claim = buffers.capture()](...) {}  // carried by the still's handler
class CaptureBuffers {
public:
    explicit CaptureBuffers(std::function<bool()> cameraRunning) : cameraRunning_(std::move(cameraRunning)) {}
    ~CaptureBuffers();
    CaptureBuffers(const CaptureBuffers&) = delete;
    CaptureBuffers& operator=(const CaptureBuffers&) = delete;

    void cameraStarted();
    void letGoOnceGone(uikit::UIView& view);
    static graphics::BufferPool::Claim capture();

private:
    void letGo();
    static void returnFreeMemoryLater();

    std::function<bool()> cameraRunning_;
    graphics::BufferPool::Claim flow_;
    bool filmed_ = false;
};

}  // namespace kavori
