#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Core/KavoriParams.h"
#include "foundation/Value.h"

namespace kavori {

// Face-capture settings. The host creates one, fills it through the setters and hands
// it to LMFaceViewController::start; the screens keep a reference to this same object
// and read the fields below directly (hosts use the setters only). Main thread.
class LMFaceConfig : public foundation::Object {
public:
    using Headers = std::map<std::string, std::string>;

    LMFaceConfig() = default;

    void setLivenessMode(KavoriParams::LivenessMode mode) { livenessMode = mode; }
    // A raw integer is stored unchecked: the field may hold a value outside the cases.
    void setLivenessMode(std::int64_t rawMode) { livenessMode = static_cast<KavoriParams::LivenessMode>(rawMode); }
    void setShouldOptimizeLivenessCall(bool optimize) { optimizeLivenessCall = optimize; }
    // The empty text is kept as a client ID that is set, not as none.
    void setClientID(const std::string& clientId) { clientID = clientId; }
    void setShouldShowInstructionsPage(bool show) { showInstructionsPage = show; }
    void setShouldReturnFullImageUri(bool full) { shouldReturnFullImageUri = full; }
    void setLivenessAPIParameters(const foundation::Dictionary& parameters) { livenessParameters = parameters; }
    void setLivenessAPIHeaders(const Headers& headers) { livenessHeaders = headers; }
    void setShouldUseBackCamera(bool back) { shouldUseBackCamera = back; }
    void setShouldShowCameraSwitchButton(bool show) { shouldShowCameraSwitch = show; }

    KavoriParams::LivenessMode livenessMode = KavoriParams::LivenessMode::textureLiveness;
    bool showInstructionsPage = false;
    bool optimizeLivenessCall = false;
    bool shouldUseBackCamera = false;
    bool shouldShowCameraSwitch = false;
    bool shouldReturnFullImageUri = false;
    std::optional<Headers> livenessHeaders;
    std::optional<foundation::Dictionary> livenessParameters;
    std::optional<std::string> clientID;
};

}  // namespace kavori
