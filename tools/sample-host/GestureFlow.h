#pragma once

#include <string>

#include "FlowSupport.h"

namespace sample_host {

// The gesture screen as a host presents it after its face flow: made from the SDK's
// storyboard, given the selfie file and the face flow's result, presented from the
// host's screen. The scripted person keeps their face in the circle and performs each
// gesture the screen asks for as soon as its instruction shows (a real person in front
// of a live camera reads the printed instructions). Every instruction and failure text
// is printed with a PNG of the screen. ok when the result says "isLive" = true.
FlowOutcome runGestureFlow(FlowContext& context, const std::string& selfiePath,
                           const foundation::Dictionary& faceResult);

}  // namespace sample_host
