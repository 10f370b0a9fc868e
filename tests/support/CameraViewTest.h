#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/DeterministicQueues.h"
#include "foundation/RunLoop.h"
#include "graphics/Geometry.h"
#include "support/TempDir.h"

namespace kavori::testing {

// For tests of camera views and the screens on them: the camera queues run on the main
// run loop (made before any view, so the views' queues are deterministic too), a fresh
// scripted front and back camera, captured files in a temporary Documents folder, and
// the device, screen and application settings that camera views touch put back
// afterwards.
class CameraViewTest : public ::testing::Test {
protected:
    CameraViewTest();
    ~CameraViewTest() override;

    // Moves the manual clock on by that many frames of the scripted cameras: frames,
    // metadata, stills and main-queue hand-offs all run.
    void advanceFrames(int frames);
    // Runs what is queued, without moving the clock.
    static void drain();

    std::unique_ptr<foundation::DeterministicQueues> deterministic_ = std::make_unique<foundation::DeterministicQueues>();
    std::shared_ptr<avfoundation::ScriptedCaptureBackend> backend_ =
        std::make_shared<avfoundation::ScriptedCaptureBackend>();
    TempDir documents_;

private:
    std::filesystem::path previousDocuments_;
    double previousBrightness_;
    graphics::CGRect previousScreenBounds_;
    graphics::CGFloat previousScreenScale_;
};

}  // namespace kavori::testing
