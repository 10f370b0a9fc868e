#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "avfoundation/AVCaptureOutput.h"
#include "avfoundation/CMSampleBuffer.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Value.h"

namespace avfoundation {

class AVCaptureVideoDataOutput;

class AVCaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
    // One frame, on the queue the delegate was set with.
    virtual void captureOutputDidOutputSampleBuffer(const std::shared_ptr<AVCaptureVideoDataOutput>& output,
                                                    const CMSampleBufferRef& sampleBuffer,
                                                    const AVCaptureConnectionRef& connection) = 0;
};

// Every frame of the running session as a BGRA sample buffer, turned and mirrored as
// its connection says (by default the sensor's landscape frame, unmirrored). The only
// pixel format is 32-bit BGRA; settings asking for another are kept but frames stay
// BGRA.
//
// Late frames: with alwaysDiscardsLateVideoFrames (the default) a frame that arrives
// while the delegate's queue still holds an undelivered one is dropped; without it
// frames queue up, at most eight, and older ones are dropped first.
//
// The delegate is held weakly and called on its serial queue; a strong reference taken
// off the main thread is released on the main queue (see AVCaptureMetadataOutput).
// Settings and delegate are set on the main thread.
class AVCaptureVideoDataOutput : public AVCaptureOutput, public std::enable_shared_from_this<AVCaptureVideoDataOutput> {
    struct Token {};

public:
    static std::shared_ptr<AVCaptureVideoDataOutput> make();
    explicit AVCaptureVideoDataOutput(Token);

    bool alwaysDiscardsLateVideoFrames() const { return discardLate_.load(); }
    void setAlwaysDiscardsLateVideoFrames(bool discard) { discardLate_ = discard; }

    foundation::Dictionary videoSettings() const;
    void setVideoSettings(foundation::Dictionary settings);

    void setSampleBufferDelegate(std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate,
                                 std::shared_ptr<foundation::DispatchQueue> queue);
    std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> sampleBufferDelegate() const;
    std::shared_ptr<foundation::DispatchQueue> sampleBufferCallbackQueue() const;

    // Frames dropped as late since the output was made (for tests and diagnostics).
    std::size_t droppedFrameCount() const { return dropped_.load(); }

private:
    void frameArrived(const std::shared_ptr<const CaptureFrame>& frame, AVCaptureDevicePosition position) override;

    std::atomic<bool> discardLate_{true};
    mutable std::mutex mutex_;
    foundation::Dictionary settings_;
    std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<std::size_t> dropped_{0};
};

using AVCaptureVideoDataOutputRef = std::shared_ptr<AVCaptureVideoDataOutput>;

}  // namespace avfoundation
