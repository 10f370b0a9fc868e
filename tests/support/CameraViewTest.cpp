/*
 * Gives each camera test scripted cameras and a temporary Documents folder, noting the
 * process-wide settings it will put back at the end. In between, a test moves the main run loop by
 * frames or drains it, and the completions that fire land in outcomes_. The permission table feeds
 * tests that repeat one check for several camera permissions.
 */
#include "support/CameraViewTest.h"

#include "foundation/FileManager.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UIScreen.h"

namespace kavori::testing {

CameraViewTest::CameraViewTest() {
    avfoundation::CaptureBackends::use(backend_);
    previousDocuments_ = foundation::FileManager::defaultManager().documentsDirectorySetting();
    foundation::FileManager::defaultManager().setDocumentsDirectory(documents_.path());
    previousBrightness_ = uikit::UIScreen::main().brightness();
    previousScreenBounds_ = uikit::UIScreen::main().bounds();
    previousScreenScale_ = uikit::UIScreen::main().scale();
}

// The run loop is reset first, while backend_ and documents_ still exist, since members are
// destroyed only after this body. Orientation and idiom return to fixed portrait and phone values,
// not to values read at the start.
CameraViewTest::~CameraViewTest() {
    foundation::RunLoop::main().reset();
    avfoundation::CaptureBackends::reset();
    foundation::FileManager::defaultManager().setDocumentsDirectory(previousDocuments_);
    uikit::UIScreen::main().setBrightness(previousBrightness_);
    uikit::UIScreen::main().setBounds(previousScreenBounds_);
    uikit::UIScreen::main().setScale(previousScreenScale_);
    uikit::UIDevice::current().setOrientation(uikit::UIDeviceOrientation::portrait);
    uikit::UIDevice::current().setUserInterfaceIdiom(uikit::UIUserInterfaceIdiom::phone);
    uikit::UIApplication::shared().setStatusBarOrientation(uikit::UIInterfaceOrientation::portrait);
}

void CameraViewTest::advanceFrames(int frames) { foundation::RunLoop::main().advance(backend_->frameInterval() * frames); }

void CameraViewTest::drain() { foundation::RunLoop::main().runUntilIdle(); }

// The completion captures this, so it must not be called once the fixture is gone. The thread is
// checked at the moment of the call.
CameraViewTest::CameraCompletion CameraViewTest::recorder() {
    return [this](std::optional<foundation::Error> e, std::optional<foundation::Dictionary> r) {
        outcomes_.push_back({std::move(e), std::move(r), foundation::RunLoop::isMainThread()});
    };
}

const std::vector<CameraViewTest::PermissionCase>& CameraViewTest::permissionCases() {
    using S = avfoundation::AVAuthorizationStatus;
    // The denied and restricted rows would grant if asked, yet expect no filming: only an
    // undetermined status may depend on the answer.
    static const std::vector<PermissionCase> cases{
        {"authorised", S::authorized, true, true},
        {"granted when asked", S::notDetermined, true, true},
        {"refused when asked", S::notDetermined, false, false},
        {"denied", S::denied, true, false},
        {"restricted", S::restricted, true, false},
    };
    return cases;
}

}  // namespace kavori::testing
