#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "avfoundation/AVMetadataObject.h"

namespace avfoundation {

// A face. Roll is in steps of 30 degrees, 270 for an upright face of a phone held in
// portrait; yaw is one of 0, 45, 90, 270, 315. Either may be missing. A preview layer's
// transform keeps the angles.
class AVMetadataFaceObject : public AVMetadataObject {
    struct Token {};

public:
    static std::shared_ptr<AVMetadataFaceObject> make(std::int64_t faceID, graphics::CGRect bounds,
                                                      std::optional<double> rollAngle,
                                                      std::optional<double> yawAngle,
                                                      foundation::Duration time = foundation::Duration{0});
    AVMetadataFaceObject(Token, std::int64_t faceID, graphics::CGRect bounds, std::optional<double> rollAngle,
                         std::optional<double> yawAngle, foundation::Duration time);

    std::int64_t faceID() const { return faceID_; }
    bool hasRollAngle() const { return roll_.has_value(); }
    // 0 without one, as the platform reads.
    double rollAngle() const { return roll_.value_or(0); }
    bool hasYawAngle() const { return yaw_.has_value(); }
    double yawAngle() const { return yaw_.value_or(0); }

    std::shared_ptr<AVMetadataObject> withBounds(const graphics::CGRect& bounds) const override;

private:
    std::int64_t faceID_;
    std::optional<double> roll_;
    std::optional<double> yaw_;
};

using AVMetadataFaceObjectRef = std::shared_ptr<AVMetadataFaceObject>;

}  // namespace avfoundation
