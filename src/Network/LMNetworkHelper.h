#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Network/LMNetworkRequests.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Value.h"
#include "graphics/UIImage.h"

namespace kavori {

// The three calls the capture flows make to the verification service: liveness of a
// selfie, liveness of three prepared face crops, and the match of two face images.
// Each refuses to run before KavoriSDK::initialize, builds its fields, uploads through
// LMNetworkRequests and checks the mapped reply for its success key. One shared
// instance, kept for the life of the process; call it on the main thread.
//
// Completions run exactly once: error 6 (not initialised) synchronously before the call
// returns, every other outcome later on the main queue.
//
// Images: the liveness calls read JPEG bytes (foundation::Bytes) from the images
// dictionary - "fullImageData", or "imageData1" to "imageData3" - and hand them to the
// upload shared, never copied. The face match takes two images and encodes image1 at
// JPEG quality 1.0 and image2 at 0.9 on a worker queue of its own (a 12 MP photo takes
// a while), then uploads from the main queue; a form taking bytes already encoded that
// way serves callers that hold JPEG data. A missing, empty or unencodable image gives
// error 2 on the main queue and nothing is sent.
class LMNetworkHelper : public foundation::Object {
public:
    static LMNetworkHelper& shared();

    void makeLivenessCall(const std::string& url, const foundation::Dictionary& images,
                          const std::optional<std::string>& clientId,
                          const std::optional<foundation::Dictionary>& parameters,
                          const std::optional<LMNetworkRequests::Headers>& headers, bool isBackCamera,
                          NetworkCompletion completionHandler);
    void makeLivenessCropsCall(const std::string& url, const foundation::Dictionary& images,
                               const std::optional<std::string>& clientId,
                               const std::optional<foundation::Dictionary>& parameters,
                               const std::optional<LMNetworkRequests::Headers>& headers, bool isBackCamera,
                               NetworkCompletion completionHandler);
    void makeFaceMatchCall(const graphics::UIImageRef& image1, const graphics::UIImageRef& image2,
                           NetworkCompletion completionHandler);
    // image1Jpeg: the first image at JPEG quality 1.0; image2Jpeg: the second at 0.9.
    // The URL is KavoriConstants::getVerifyPairURL(); the date travels as the header
    // "referenceId" ("dd-MM-yyyy", local time zone).
    void makeFaceMatchCall(foundation::SharedBytes image1Jpeg, foundation::SharedBytes image2Jpeg,
                           NetworkCompletion completionHandler);

    // Reply checks. Success needs a string "liveness-score" (liveness) or "match" (face
    // match); an "error" string of the service is mapped to 202 or 104.
    static void checkLivenessResponse(const std::optional<foundation::Error>& error,
                                      const std::optional<foundation::Dictionary>& result,
                                      const NetworkCompletion& completionHandler);
    static void checkFaceMatchResponse(const std::optional<foundation::Error>& error,
                                       const std::optional<foundation::Dictionary>& result,
                                       const NetworkCompletion& completionHandler);

private:
    LMNetworkHelper();

    const std::shared_ptr<foundation::DispatchQueue> encodingQueue_;

    void livenessUpload(const std::string& url, const foundation::Dictionary& images,
                        std::initializer_list<std::pair<const char*, const char*>> fileParts,
                        const std::optional<std::string>& clientId,
                        const std::optional<foundation::Dictionary>& parameters,
                        const std::optional<LMNetworkRequests::Headers>& headers, bool isBackCamera,
                        NetworkCompletion completionHandler);
};

}  // namespace kavori
