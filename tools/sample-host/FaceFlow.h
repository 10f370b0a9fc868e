#pragma once

#include <optional>
#include <string>

#include "FlowSupport.h"

namespace sample_host {

// The face flow as a host runs it: the tips first, liveness with the crops, and, when a
// document photo is given, a face match against it. On the scripted front camera the
// person first holds the phone sideways, then comes into view off the circle, too
// close, and at last into the circle, where they hold still; every guidance text the
// screen shows on the way is printed and its screen written as a PNG. The user taps
// capture once it can be tapped. Prints what the host's completion gets and dismisses
// the flow's screens. ok when the result holds the selfie and the liveness answer (and
// the face match's, when one was asked for).
FlowOutcome runFaceFlow(FlowContext& context, const std::optional<std::string>& documentForFaceMatch);

}  // namespace sample_host
