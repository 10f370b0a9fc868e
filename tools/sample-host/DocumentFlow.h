#pragma once

#include "FlowSupport.h"

namespace sample_host {

// The document flow as a host runs it: started from the host's screen for an ID card
// with the instructions and review screens; the user proceeds, frames the card behind
// the porthole (on the scripted back camera the card is brought into the frame), takes
// the picture, looks at the review and continues. Prints what the host's completion
// gets and what the saved file holds, writes each screen as a PNG, and dismisses the
// flow's screens. ok when the host received {"imageUri": path} of a readable JPEG.
FlowOutcome runDocumentFlow(FlowContext& context);

}  // namespace sample_host
