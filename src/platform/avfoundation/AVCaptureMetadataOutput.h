#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "avfoundation/AVCaptureOutput.h"
#include "avfoundation/AVMetadataObject.h"
#include "foundation/DispatchQueue.h"

namespace avfoundation {

class AVCaptureMetadataOutput;

// Receives found objects on the queue given with it.
class AVCaptureMetadataOutputObjectsDelegate {
public:
    virtual ~AVCaptureMetadataOutputObjectsDelegate() = default;
    // The objects found in one frame (or none, once, after the last object left).
    virtual void captureOutputDidOutputMetadataObjects(const std::shared_ptr<AVCaptureMetadataOutput>& output,
                                                       const std::vector<AVMetadataObjectRef>& metadataObjects,
                                                       const AVCaptureConnectionRef& connection) = 0;
};

// Face metadata of the running session's frames. As on the platform, the delegate hears
// of every frame with at least one object of the wanted types, and once with an empty
// list when they have gone; frames without objects after that send nothing. Objects are
// faces with bounds in the sensor's normalised space, in the order the camera reports
// them.
//
// The delegate is held weakly and called on its queue (a serial queue; the main queue
// is allowed too); if it is gone by then the call is skipped. A strong reference taken
// for a call made off the main thread is released on the main queue, so that a view is
// never destroyed on a camera queue. Types and delegate are set on the main thread.
//
//   output->setMetadataObjectsDelegate(self, metadataObjectsQueue);
//   output->setMetadataObjectTypes({AVMetadataObjectTypeFace});   // after addOutput
class AVCaptureMetadataOutput : public AVCaptureOutput, public std::enable_shared_from_this<AVCaptureMetadataOutput> {
    struct Token {};

public:
    static std::shared_ptr<AVCaptureMetadataOutput> make();
    explicit AVCaptureMetadataOutput(Token);

    void setMetadataObjectsDelegate(std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate> delegate,
                                    std::shared_ptr<foundation::DispatchQueue> queue);
    std::shared_ptr<foundation::DispatchQueue> metadataObjectsCallbackQueue() const;

    // Faces while in a session with a camera input, nothing otherwise.
    std::vector<AVMetadataObjectType> availableMetadataObjectTypes() const;
    std::vector<AVMetadataObjectType> metadataObjectTypes() const;
    // Types not available are dropped (the platform raises for them). Empty by default:
    // nothing is delivered until faces are asked for.
    void setMetadataObjectTypes(const std::vector<AVMetadataObjectType>& types);

private:
    void frameArrived(const std::shared_ptr<const CaptureFrame>& frame, AVCaptureDevicePosition position) override;
    void sessionStopped() override;

    mutable std::mutex mutex_;
    std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate> delegate_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::vector<AVMetadataObjectType> types_;
    bool lastHadObjects_ = false;
};

using AVCaptureMetadataOutputRef = std::shared_ptr<AVCaptureMetadataOutput>;

}  // namespace avfoundation
