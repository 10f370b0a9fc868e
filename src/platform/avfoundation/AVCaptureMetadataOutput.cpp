/*
 * Turns the faces found in camera frames into metadata objects and sends them to a delegate on its
 * queue. For each frame, the decision to report and the copies of delegate and queue are made
 * under the mutex; the objects are built and delivered after it is released. Wanted types are
 * filtered when they are set, so the output must already be in a session with a camera input.
 */
#include "avfoundation/AVCaptureMetadataOutput.h"

#include <algorithm>

#include "avfoundation/AVMetadataFaceObject.h"
#include "avfoundation/DelegateDelivery.h"

namespace avfoundation {

std::shared_ptr<AVCaptureMetadataOutput> AVCaptureMetadataOutput::make() {
    return std::make_shared<AVCaptureMetadataOutput>(Token{});
}

AVCaptureMetadataOutput::AVCaptureMetadataOutput(Token) {}

void AVCaptureMetadataOutput::setMetadataObjectsDelegate(std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate> delegate,
                                                         std::shared_ptr<foundation::DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

std::shared_ptr<foundation::DispatchQueue> AVCaptureMetadataOutput::metadataObjectsCallbackQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

std::vector<AVMetadataObjectType> AVCaptureMetadataOutput::availableMetadataObjectTypes() const {
    if (!connection()->isAttached()) return {};
    return {AVMetadataObjectTypeFace};
}

std::vector<AVMetadataObjectType> AVCaptureMetadataOutput::metadataObjectTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

// The new list replaces the old one even when nothing is kept: asking for faces while unattached
// leaves it empty, and a later attach does not restore them. The types have to be set again then.
void AVCaptureMetadataOutput::setMetadataObjectTypes(const std::vector<AVMetadataObjectType>& types) {
    const auto available = availableMetadataObjectTypes();
    std::vector<AVMetadataObjectType> kept;
    for (const auto& t : types) {
        if (std::find(available.begin(), available.end(), t) != available.end()) kept.push_back(t);
    }
    std::lock_guard lock(mutex_);
    types_ = std::move(kept);
}

void AVCaptureMetadataOutput::frameArrived(const std::shared_ptr<const CaptureFrame>& frame, AVCaptureDevicePosition) {
    std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate> delegate;
    std::shared_ptr<foundation::DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        const bool wantsFaces = std::find(types_.begin(), types_.end(), AVMetadataObjectTypeFace) != types_.end();
        // Leaves before lastHadObjects_ is touched, so a frame nobody asked for does not count as
        // reported.
        if (!wantsFaces || !queue_) return;
        const bool hasObjects = !frame->faces.empty();
        // Faces going away are told once; frames without faces after that send nothing.
        if (!hasObjects && !lastHadObjects_) return;
        // Frames with 2, 1, 0 and 0 faces give reports of 2, 1 and 0 objects, and the fourth gives
        // none.
        lastHadObjects_ = hasObjects;
        delegate = delegate_;
        queue = queue_;
    }
    std::vector<AVMetadataObjectRef> objects;
    objects.reserve(frame->faces.size());
    for (const auto& face : frame->faces) {
        objects.push_back(AVMetadataFaceObject::make(face.faceID, face.bounds, face.rollAngle, face.yawAngle,
                                                     frame->timestamp));
    }
    // The task holds the output and connection strongly, so both outlive the wait on the queue.
    deliverToDelegate(delegate, queue,
                      [self = shared_from_this(), objects = std::move(objects), connection = connection()](
                          AVCaptureMetadataOutputObjectsDelegate& d) {
                          d.captureOutputDidOutputMetadataObjects(self, objects, connection);
                      });
}

// Without this, a new run that starts with no faces would send an empty report left over from the
// last one.
void AVCaptureMetadataOutput::sessionStopped() {
    std::lock_guard lock(mutex_);
    lastHadObjects_ = false;
}

}  // namespace avfoundation
