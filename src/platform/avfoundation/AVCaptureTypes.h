#pragma once

#include <cstdint>
#include <string>

namespace avfoundation {

// The enumerations and string constants of the capture framework, with the platform's
// raw values so that code that passes raw integers keeps its meaning.

using AVMediaType = std::string;
inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";

enum class AVAuthorizationStatus : std::int64_t { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

enum class AVCaptureDevicePosition : std::int64_t { unspecified = 0, back = 1, front = 2 };

enum class AVCaptureTorchMode : std::int64_t { off = 0, on = 1, automatic = 2 };

// The interface enumeration names the landscape sides the other way round:
// UIInterfaceOrientation landscapeLeft (4) is AVCaptureVideoOrientation landscapeLeft (4)
// by raw value. landscapeRight is the sensor's own orientation: a frame shown in it is
// not turned.
enum class AVCaptureVideoOrientation : std::int64_t {
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeRight = 3,
    landscapeLeft = 4,
};
// True for the four raw values above.
bool isValidVideoOrientation(std::int64_t raw);

using AVLayerVideoGravity = std::string;
inline constexpr const char* AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

using AVCaptureSessionPreset = std::string;
inline constexpr const char* AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* AVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
inline constexpr const char* AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";

using AVMetadataObjectType = std::string;
inline constexpr const char* AVMetadataObjectTypeFace = "face";

// Still-image output settings.
inline constexpr const char* AVVideoCodecKey = "AVVideoCodecKey";
inline constexpr const char* AVVideoCodecJPEG = "jpeg";

// Video-data output settings: the pixel format as an integer four-character code.
inline constexpr const char* kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
inline constexpr std::uint32_t kCVPixelFormatType_32BGRA = 0x42475241;  // 'BGRA'

// The error domain of capture failures, and the codes this stand-in reports.
inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
namespace AVError {
inline constexpr std::int64_t unknown = -11800;
inline constexpr std::int64_t deviceNotConnected = -11814;
inline constexpr std::int64_t deviceAlreadyUsedByAnotherSession = -11804;
inline constexpr std::int64_t sessionNotRunning = -11803;
inline constexpr std::int64_t applicationIsNotAuthorizedToUseDevice = -11852;
inline constexpr std::int64_t deviceIsNotAvailableInBackground = -11837;
inline constexpr std::int64_t torchLevelUnavailable = -11824;
inline constexpr std::int64_t deviceLockedForConfigurationByAnotherProcess = -11817;
}  // namespace AVError

}  // namespace avfoundation
