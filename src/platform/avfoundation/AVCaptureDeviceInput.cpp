/*
 * Opens a camera for use by a session. The device and its authorisation are checked first, then
 * the backend opens a stream, which the new input owns; a failure at any step is returned as an
 * error and no input is made.
 */
#include "avfoundation/AVCaptureDeviceInput.h"

#include "avfoundation/CaptureError.h"

namespace avfoundation {

foundation::Expected<AVCaptureDeviceInputRef, foundation::Error> AVCaptureDeviceInput::deviceInputWithDevice(
    const AVCaptureDeviceRef& device) {
    using Result = foundation::Expected<AVCaptureDeviceInputRef, foundation::Error>;
    if (!device) return Result::failure(captureError(AVError::deviceNotConnected, "No capture device"));
    // An undetermined status fails here too, so access must have been granted beforehand; nothing
    // here asks the user.
    if (device->backend()->authorizationStatus() != AVAuthorizationStatus::authorized) {
        return Result::failure(
            captureError(AVError::applicationIsNotAuthorizedToUseDevice, "The app is not authorised to use the camera"));
    }
    auto stream = device->backend()->openStream(device->uniqueID());
    if (!stream.hasValue()) return Result::failure(stream.error());
    return std::make_shared<AVCaptureDeviceInput>(Token{}, device, std::move(stream).value());
}

AVCaptureDeviceInput::AVCaptureDeviceInput(Token, AVCaptureDeviceRef device, std::unique_ptr<CaptureStream> stream)
    : device_(std::move(device)), stream_(std::move(stream)) {}

AVCaptureDeviceInput::~AVCaptureDeviceInput() = default;

}  // namespace avfoundation
