#pragma once

#include "foundation/Value.h"

namespace kavori {

// The source of the GPS dictionary that saved images carry. It only reads what the
// platform already knows: it never asks for permission and never starts location
// updates. One shared instance, created on first use; no state, so any thread.
class LMLocationManager {
public:
    static LMLocationManager& shared();

    // "Latitude"/"LatitudeRef", "Longitude"/"LongitudeRef" and "Altitude" of the last
    // known position (degrees as absolute values, "S"/"W" for negative ones); empty
    // unless the application holds location permission (always or when in use) and a
    // position is known.
    foundation::Dictionary getGPSDictionary() const;

private:
    LMLocationManager() = default;
};

}  // namespace kavori
