/*
 * Makes immutable face records and re-creates them with other bounds. Both routes end in make, so
 * a transformed face is a new object and the one it came from keeps its own bounds.
 */
#include "avfoundation/AVMetadataFaceObject.h"

namespace avfoundation {

std::shared_ptr<AVMetadataFaceObject> AVMetadataFaceObject::make(std::int64_t faceID, graphics::CGRect bounds,
                                                                 std::optional<double> rollAngle,
                                                                 std::optional<double> yawAngle,
                                                                 foundation::Duration time) {
    return std::make_shared<AVMetadataFaceObject>(Token{}, faceID, bounds, rollAngle, yawAngle, time);
}

AVMetadataFaceObject::AVMetadataFaceObject(Token, std::int64_t faceID, graphics::CGRect bounds,
                                           std::optional<double> rollAngle, std::optional<double> yawAngle,
                                           foundation::Duration time)
    : AVMetadataObject(AVMetadataObjectTypeFace, bounds, time), faceID_(faceID), roll_(rollAngle), yaw_(yawAngle) {}

std::shared_ptr<AVMetadataObject> AVMetadataFaceObject::withBounds(const graphics::CGRect& bounds) const {
    // Hands over the optionals rather than rollAngle() and yawAngle(), whose 0 for a missing angle
    // would make hasRollAngle() or hasYawAngle() true on the copy. Leaving out time() would reset
    // it to make's default of 0.
    return make(faceID_, bounds, roll_, yaw_, time());
}

}  // namespace avfoundation
