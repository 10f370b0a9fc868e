#pragma once

#include <memory>

#include "avfoundation/AVCaptureDevice.h"
#include "avfoundation/AVCaptureInput.h"
#include "avfoundation/CaptureBackend.h"
#include "foundation/Expected.h"

namespace avfoundation {

// A camera as a session's input. Making one opens the camera through the backend, which
// may fail as the platform's does (the camera is missing, refused or already in use).
// A session starts and stops its stream. Made and used on the main thread.
//
//   auto input = AVCaptureDeviceInput::deviceInputWithDevice(device);
//   if (!input.hasValue()) { report(input.error()); return; }
//   if (session->canAddInput(input.value())) session->addInput(input.value());
class AVCaptureDeviceInput : public AVCaptureInput {
    struct Token {};

public:
    static foundation::Expected<std::shared_ptr<AVCaptureDeviceInput>, foundation::Error> deviceInputWithDevice(
        const AVCaptureDeviceRef& device);

    AVCaptureDeviceInput(Token, AVCaptureDeviceRef device, std::unique_ptr<CaptureStream> stream);
    ~AVCaptureDeviceInput() override;

    const AVCaptureDeviceRef& device() const { return device_; }
    CaptureStream& stream() const { return *stream_; }

private:
    AVCaptureDeviceRef device_;
    std::unique_ptr<CaptureStream> stream_;
};

using AVCaptureDeviceInputRef = std::shared_ptr<AVCaptureDeviceInput>;

}  // namespace avfoundation
