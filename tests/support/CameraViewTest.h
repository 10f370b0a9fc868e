#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/DeterministicQueues.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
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

    // One call of a camera completion: exactly one of error and result, and whether it
    // came on the main thread.
    struct Outcome {
        std::optional<foundation::Error> error;
        std::optional<foundation::Dictionary> result;
        bool onMain = false;
    };
    using CameraCompletion =
        std::function<void(std::optional<foundation::Error>, std::optional<foundation::Dictionary>)>;
    // A completion that appends to outcomes_.
    CameraCompletion recorder();
    std::vector<Outcome> outcomes_;

    // The camera permission as the user may have answered it, and whether a camera view
    // then films.
    struct PermissionCase {
        const char* name;
        avfoundation::AVAuthorizationStatus status;
        bool grantsWhenAsked;
        bool films;

        // A failing row of a parameterised test is named, not dumped as bytes.
        friend void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.name; }
    };
    static const std::vector<PermissionCase>& permissionCases();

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
