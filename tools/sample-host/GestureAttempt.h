#pragma once

#include <filesystem>
#include <string>

#include "foundation/Value.h"

// One gesture liveness attempt on the scripted front camera, as a host runs it after its
// face flow: the gesture screen is made from the storyboard, given the selfie, the face
// flow's result and a completion, and presented; then the sample "user" turns the
// scripted face the way each asked gesture says. The screen is written as a PNG at the
// start and at each asked gesture into pngFolder. Returns 0 when the completion reported
// "isLive" = true.
int runGestureAttempt(const std::string& selfiePath, foundation::Dictionary faceResult,
                      const std::filesystem::path& pngFolder);
