#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "avfoundation/AVCaptureDeviceInput.h"
#include "avfoundation/AVCaptureMetadataOutput.h"
#include "avfoundation/AVCaptureSession.h"
#include "avfoundation/AVCaptureVideoDataOutput.h"
#include "avfoundation/AVMetadataFaceObject.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/DeterministicQueues.h"

namespace kavori::testing {

// Records what a metadata or video-data output delivers, and on which thread.
struct RecordingDelegate : avfoundation::AVCaptureMetadataOutputObjectsDelegate,
                           avfoundation::AVCaptureVideoDataOutputSampleBufferDelegate {
    struct MetadataCall {
        std::vector<avfoundation::AVMetadataObjectRef> objects;
        std::thread::id thread;
        bool onQueue = false;
    };
    struct FrameCall {
        avfoundation::CMSampleBufferRef buffer;
        bool onQueue = false;
    };

    void captureOutputDidOutputMetadataObjects(const std::shared_ptr<avfoundation::AVCaptureMetadataOutput>& output,
                                               const std::vector<avfoundation::AVMetadataObjectRef>& objects,
                                               const avfoundation::AVCaptureConnectionRef&) override;
    void captureOutputDidOutputSampleBuffer(const std::shared_ptr<avfoundation::AVCaptureVideoDataOutput>& output,
                                            const avfoundation::CMSampleBufferRef& buffer,
                                            const avfoundation::AVCaptureConnectionRef&) override;

    std::vector<MetadataCall> metadata() const;
    std::vector<FrameCall> frames() const;

    mutable std::mutex mutex;
    std::vector<MetadataCall> metadataCalls;
    std::vector<FrameCall> frameCalls;
};

// Every camera test: a fresh scripted backend, deterministic queues, and the default
// backend back afterwards.
class CameraTest : public ::testing::Test {
protected:
    CameraTest();
    ~CameraTest() override;

    // A running session on the camera at that position with a metadata output that
    // reports faces to delegate on a queue of its own.
    struct Rig {
        avfoundation::AVCaptureSessionRef session;
        avfoundation::AVCaptureMetadataOutputRef metadata;
        std::shared_ptr<foundation::DispatchQueue> queue;
    };
    Rig startFaceSession(avfoundation::AVCaptureDevicePosition position,
                         const std::shared_ptr<RecordingDelegate>& delegate,
                         const avfoundation::AVCaptureSessionPreset& preset = avfoundation::AVCaptureSessionPreset1280x720);

    static avfoundation::AVCaptureDeviceRef device(avfoundation::AVCaptureDevicePosition position);
    // Advances the manual clock by that many frames of the scripted cameras.
    void advanceFrames(int frames);

    std::unique_ptr<foundation::DeterministicQueues> deterministic_ = std::make_unique<foundation::DeterministicQueues>();
    std::shared_ptr<avfoundation::ScriptedCaptureBackend> backend_ = std::make_shared<avfoundation::ScriptedCaptureBackend>();
};

// Near-equality of rectangles, for the geometry that goes through doubles.
::testing::AssertionResult rectsNear(const graphics::CGRect& actual, const graphics::CGRect& expected,
                                     double tolerance = 1e-6);

}  // namespace kavori::testing
