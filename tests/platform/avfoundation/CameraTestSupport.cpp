/*
 * Drives the scripted cameras from a clock moved by hand and records what the outputs deliver. The
 * fixture installs its backend on construction, startFaceSession joins camera, session, output and
 * delegate, and advanceFrames moves the main run loop so that frames fall due. RecordingDelegate
 * appends under its mutex, since a callback may run on a queue's thread while the test reads.
 */
#include "CameraTestSupport.h"

#include <cmath>
#include <sstream>

#include "foundation/RunLoop.h"

namespace kavori::testing {

using namespace avfoundation;

void RecordingDelegate::captureOutputDidOutputMetadataObjects(const std::shared_ptr<AVCaptureMetadataOutput>& output,
                                                              const std::vector<AVMetadataObjectRef>& objects,
                                                              const AVCaptureConnectionRef&) {
    const auto queue = output->metadataObjectsCallbackQueue();
    std::lock_guard lock(mutex);
    // An output without a callback queue is recorded as not on its queue, so null is never
    // dereferenced.
    metadataCalls.push_back({objects, std::this_thread::get_id(), queue && queue->isCurrent()});
}

void RecordingDelegate::captureOutputDidOutputSampleBuffer(const std::shared_ptr<AVCaptureVideoDataOutput>& output,
                                                           const CMSampleBufferRef& buffer,
                                                           const AVCaptureConnectionRef&) {
    const auto queue = output->sampleBufferCallbackQueue();
    std::lock_guard lock(mutex);
    frameCalls.push_back({buffer, queue && queue->isCurrent()});
}

std::vector<RecordingDelegate::MetadataCall> RecordingDelegate::metadata() const {
    // The copy is made under the lock, so a test can walk it while further calls arrive.
    std::lock_guard lock(mutex);
    return metadataCalls;
}

std::vector<RecordingDelegate::FrameCall> RecordingDelegate::frames() const {
    std::lock_guard lock(mutex);
    return frameCalls;
}

CameraTest::CameraTest() { CaptureBackends::use(backend_); }

CameraTest::~CameraTest() {
    // The run loop and the chosen backend outlive the fixture, so both are reset for the next
    // test. This body runs before backend_ and deterministic_ are destroyed.
    foundation::RunLoop::main().reset();
    CaptureBackends::reset();
}

AVCaptureDeviceRef CameraTest::device(AVCaptureDevicePosition position) {
    for (const auto& d : AVCaptureDevice::devices()) {
        if (d->position() == position) return d;
    }
    return nullptr;
}

CameraTest::Rig CameraTest::startFaceSession(AVCaptureDevicePosition position,
                                             const std::shared_ptr<RecordingDelegate>& delegate,
                                             const AVCaptureSessionPreset& preset) {
    Rig rig{AVCaptureSession::make(), AVCaptureMetadataOutput::make(),
            foundation::DispatchQueue::serial("metadata objects queue")};
    rig.session->setSessionPreset(preset);
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device(position));
    EXPECT_TRUE(input.hasValue());
    // EXPECT_TRUE does not leave the function, so without this return a failed input would be
    // unwrapped below. The rig then comes back with no camera and not running.
    if (!input.hasValue()) return rig;
    rig.session->addInput(input.value());
    rig.session->addOutput(rig.metadata);
    rig.metadata->setMetadataObjectsDelegate(delegate, rig.queue);
    // Must follow addInput and addOutput: an output with no camera connected drops the face type.
    rig.metadata->setMetadataObjectTypes({AVMetadataObjectTypeFace});
    rig.session->startRunning();
    return rig;
}

void CameraTest::advanceFrames(int frames) {
    foundation::RunLoop::main().advance(backend_->frameInterval() * frames);
}

::testing::AssertionResult rectsNear(const graphics::CGRect& actual, const graphics::CGRect& expected, double tolerance) {
    // Each difference is checked on its own, limit included; a NaN coordinate compares false and
    // so fails.
    const bool near = std::abs(actual.minX() - expected.minX()) <= tolerance &&
                      std::abs(actual.minY() - expected.minY()) <= tolerance &&
                      std::abs(actual.width() - expected.width()) <= tolerance &&
                      std::abs(actual.height() - expected.height()) <= tolerance;
    if (near) return ::testing::AssertionSuccess();
    std::ostringstream text;
    text << "got (" << actual.minX() << ", " << actual.minY() << ", " << actual.width() << ", " << actual.height()
         << "), expected (" << expected.minX() << ", " << expected.minY() << ", " << expected.width() << ", "
         << expected.height() << ")";
    return ::testing::AssertionFailure() << text.str();
}

}  // namespace kavori::testing
