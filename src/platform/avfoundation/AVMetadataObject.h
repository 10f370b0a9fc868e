#pragma once

#include <memory>

#include "avfoundation/AVCaptureTypes.h"
#include "foundation/Object.h"
#include "foundation/RunLoop.h"
#include "graphics/Geometry.h"

namespace avfoundation {

// Something the metadata output found in a frame. bounds are normalised 0...1 in the
// sensor's landscape frame as delivered by the metadata output, or in layer points once
// a preview layer has transformed the object. Immutable; any thread.
class AVMetadataObject : public foundation::Object {
public:
    ~AVMetadataObject() override = default;

    const AVMetadataObjectType& type() const { return type_; }
    const graphics::CGRect& bounds() const { return bounds_; }
    foundation::Duration time() const { return time_; }

    // A copy with other bounds (what a preview layer's transform gives).
    virtual std::shared_ptr<AVMetadataObject> withBounds(const graphics::CGRect& bounds) const = 0;

protected:
    AVMetadataObject(AVMetadataObjectType type, graphics::CGRect bounds, foundation::Duration time)
        : type_(std::move(type)), bounds_(bounds), time_(time) {}

private:
    AVMetadataObjectType type_;
    graphics::CGRect bounds_;
    foundation::Duration time_;
};

using AVMetadataObjectRef = std::shared_ptr<AVMetadataObject>;

}  // namespace avfoundation
