/*
 * Turns each accepted camera frame into an oriented BGRA sample buffer and hands it to the
 * delegate on the delegate's queue. frameArrived() copies the delegate and queue under the mutex,
 * claims a place in the in-flight count, and only then does the costly pixel work. The count is
 * shared with the queued tasks, which give their place back when they are destroyed.
 */
#include "avfoundation/AVCaptureVideoDataOutput.h"

#include "avfoundation/DelegateDelivery.h"
#include "avfoundation/SensorFrames.h"

namespace avfoundation {

namespace {
// Frames waiting for a delegate that does not discard late ones.
constexpr int kMaxQueuedFrames = 8;
}  // namespace

std::shared_ptr<AVCaptureVideoDataOutput> AVCaptureVideoDataOutput::make() {
    return std::make_shared<AVCaptureVideoDataOutput>(Token{});
}

AVCaptureVideoDataOutput::AVCaptureVideoDataOutput(Token) {}

foundation::Dictionary AVCaptureVideoDataOutput::videoSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void AVCaptureVideoDataOutput::setVideoSettings(foundation::Dictionary settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

void AVCaptureVideoDataOutput::setSampleBufferDelegate(
    std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate,
    std::shared_ptr<foundation::DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> AVCaptureVideoDataOutput::sampleBufferDelegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

std::shared_ptr<foundation::DispatchQueue> AVCaptureVideoDataOutput::sampleBufferCallbackQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void AVCaptureVideoDataOutput::frameArrived(const std::shared_ptr<const CaptureFrame>& frame, AVCaptureDevicePosition) {
    std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate;
    std::shared_ptr<foundation::DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        // Without a queue or a living delegate the frame is skipped before it is counted, so it
        // does not show up as dropped.
        if (!queue_ || delegate_.expired()) return;
        delegate = delegate_;
        queue = queue_;
    }
    const int limit = discardLate_.load() ? 1 : kMaxQueuedFrames;
    // fetch_add returns the count before this frame. With a limit of 1 the first frame sees 0 and
    // goes on; a second one arriving before that is finished sees 1, takes its claim back and is
    // dropped. Adding first makes check and claim one atomic step.
    if (inFlight_->fetch_add(1) >= limit) {
        inFlight_->fetch_sub(1);
        ++dropped_;
        return;
    }
    const auto& c = connection();
    auto pixels = CVPixelBuffer::make(orientSensorFrame(frame->pixels, c->videoOrientation(), c->isVideoMirrored()));
    auto buffer = CMSampleBuffer::makeVideo(std::move(pixels), frame->timestamp);
    // The count drops when the task is done with, whether or not the delegate still lives.
    std::shared_ptr<void> token(nullptr, [count = inFlight_](void*) { count->fetch_sub(1); });
    deliverToDelegate(delegate, queue,
                      [self = shared_from_this(), buffer, connection = c, token](
                          AVCaptureVideoDataOutputSampleBufferDelegate& d) {
                          d.captureOutputDidOutputSampleBuffer(self, buffer, connection);
                      });
}

}  // namespace avfoundation
