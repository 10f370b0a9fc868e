/*
 * Prepares image uploads for liveness and face matching, and translates the replies into one
 * success-or-error completion. Both liveness calls go through a common upload routine that differs
 * only in which images it picks; the image form of the face match encodes on a serial queue, then
 * hops to the main queue and enters the byte form. Input is checked before anything is sent, and
 * the completion is moved along the chain, so whichever step ends the call is the one that holds
 * it. Replies come back from LMNetworkRequests already unwrapped and pass through one shared
 * check, given the success key and error text of the call.
 */
#include "Network/LMNetworkHelper.h"

#include "imageio/JPEGCodec.h"

#include <chrono>

#include "Core/GlobalMethods.h"
#include "Core/KavoriConstants.h"
#include "Core/KavoriSDK.h"
#include "foundation/DateFormatter.h"
#include "foundation/DispatchQueue.h"

namespace kavori {

namespace {

using Err = KavoriParams::Error;

foundation::Error sdkError(const std::string& message, Err code) {
    return GlobalMethods::shared().getNSError(message, code);
}

// Not initialised: reported at once, on the calling thread, and nothing is sent.
bool refuseBeforeInitialize(const NetworkCompletion& completion) {
    // The completion is only borrowed, so on false the caller still owns it and can move it on. On
    // true it has already run and the caller must return at once.
    if (KavoriSDK::isInitialized()) return false;
    completion(sdkError("", Err::sdkNotInitialized), std::nullopt);
    return true;
}

// Takes the completion by value because it has to outlive the caller's frame. Queuing it, even
// from the main thread, lets the public call return before the completion runs.
void failLater(NetworkCompletion completion, Err code) {
    foundation::DispatchQueue::main()->async(
        [completion = std::move(completion), code] { completion(sdkError("", code), std::nullopt); });
}

// Shared by both reply checks: the success key, the service's "no face" text and the
// message that goes with error 202.
void checkResponse(const std::optional<foundation::Error>& error, const std::optional<foundation::Dictionary>& result,
                   const char* successKey, const char* noFaceText, const std::string& noFaceMessage,
                   const NetworkCompletion& completion) {
    // An error from the transport or status check is passed on unchanged, and any result beside it
    // is ignored.
    if (error) return completion(error, std::nullopt);
    if (!result) return completion(sdkError("", Err::unknownError), std::nullopt);
    const foundation::Value* success = foundation::find(*result, successKey);
    // The value must be text: a "liveness-score" holding the number 0.98 does not count as success
    // and falls through to the error checks. Since this test comes first, a reply with both a text
    // success key and an "error" is a success.
    if (success && success->string()) return completion(std::nullopt, result);
    const foundation::Value* errorValue = foundation::find(*result, "error");
    if (errorValue && errorValue->string()) {
        // The comparison covers the full text and its case, so any other wording from the service
        // becomes serverError with that wording as its message.
        if (*errorValue->string() == noFaceText) return completion(sdkError(noFaceMessage, Err::serverFaceNotDetected), std::nullopt);
        return completion(sdkError(*errorValue->string(), Err::serverError), std::nullopt);
    }
    // Reached when the reply has neither a text success key nor a text "error", for example an
    // empty object.
    completion(sdkError("", Err::serverError), std::nullopt);
}

}  // namespace

// A serial queue encodes one image pair at a time, in the order of the calls, so several calls do
// not hold several encodings in progress at once.
LMNetworkHelper::LMNetworkHelper() : encodingQueue_(foundation::DispatchQueue::serial("face match encoding")) {}

LMNetworkHelper& LMNetworkHelper::shared() {
    // Allocated once and not destroyed at exit, so blocks still queued then can call shared()
    // without meeting a destroyed object.
    static LMNetworkHelper* instance = new LMNetworkHelper();
    return *instance;
}

void LMNetworkHelper::livenessUpload(const std::string& url, const foundation::Dictionary& images,
                                     std::initializer_list<std::pair<const char*, const char*>> fileParts,
                                     const std::optional<std::string>& clientId,
                                     const std::optional<foundation::Dictionary>& parameters,
                                     const std::optional<LMNetworkRequests::Headers>& headers, bool isBackCamera,
                                     NetworkCompletion completionHandler) {
    // Must come before the completion is moved anywhere, since it may need to run it.
    if (refuseBeforeInitialize(completionHandler)) return;

    LMNetworkRequests::Images files;
    // A pair holds the key in the caller's dictionary and the name of the form part: "imageData2"
    // is sent as "image2".
    for (const auto& [key, part] : fileParts) {
        const foundation::Value* image = foundation::find(images, key);
        const foundation::SharedBytes* bytes = image ? image->sharedBytes() : nullptr;
        // A missing entry, an entry that is not bytes and empty bytes all end the call. One bad
        // image drops those already collected, so a partial set is not uploaded.
        if (!bytes || (*bytes)->empty()) return failLater(std::move(completionHandler), Err::unknownError);
        files[part] = *bytes;
    }

    // The named arguments are written after the caller's parameters and replace entries with the
    // same key. Without a clientId argument, a "clientId" among the parameters stays as it is.
    foundation::Dictionary fields = parameters.value_or(foundation::Dictionary{});
    if (clientId) fields["clientId"] = *clientId;
    // Sent as text because a boolean field would be written as "true" or "false" by
    // LMNetworkRequests::textDescription.
    fields["isBackCamera"] = isBackCamera ? "yes" : "no";

    // The reply check is static, so the callback needs only the completion and does not capture
    // this object.
    LMNetworkRequests::upload(url, std::move(files), fields, headers,
                              [completion = std::move(completionHandler)](std::optional<foundation::Error> error,
                                                                          std::optional<foundation::Dictionary> result) {
                                  checkLivenessResponse(error, result, completion);
                              });
}

void LMNetworkHelper::makeLivenessCall(const std::string& url, const foundation::Dictionary& images,
                                       const std::optional<std::string>& clientId,
                                       const std::optional<foundation::Dictionary>& parameters,
                                       const std::optional<LMNetworkRequests::Headers>& headers, bool isBackCamera,
                                       NetworkCompletion completionHandler) {
    livenessUpload(url, images, {{"fullImageData", "image"}}, clientId, parameters, headers, isBackCamera,
                   std::move(completionHandler));
}

void LMNetworkHelper::makeLivenessCropsCall(const std::string& url, const foundation::Dictionary& images,
                                            const std::optional<std::string>& clientId,
                                            const std::optional<foundation::Dictionary>& parameters,
                                            const std::optional<LMNetworkRequests::Headers>& headers,
                                            bool isBackCamera, NetworkCompletion completionHandler) {
    // All three crops are required: if only "imageData3" is missing, the call fails without
    // sending the other two.
    livenessUpload(url, images, {{"imageData1", "image1"}, {"imageData2", "image2"}, {"imageData3", "image3"}},
                   clientId, parameters, headers, isBackCamera, std::move(completionHandler));
}

void LMNetworkHelper::makeFaceMatchCall(const graphics::UIImageRef& image1, const graphics::UIImageRef& image2,
                                        NetworkCompletion completionHandler) {
    // Checked here as well as in the byte form, so that the refusal is synchronous and no encoding
    // is started for it.
    if (refuseBeforeInitialize(completionHandler)) return;
    // Encoding a 12 MP document photo takes a while: it runs on a worker queue, and the
    // upload starts back on the main queue, where every later step of the call runs.
    encodingQueue_->async([image1, image2, completion = std::move(completionHandler)]() mutable {
        // The two qualities differ on purpose: the first image is the reference, sent without loss of detail.
        auto jpeg1 = image1 ? imageio::JPEGCodec::encode(*image1, 1.0) : std::nullopt;
        auto jpeg2 = image2 ? imageio::JPEGCodec::encode(*image2, 0.9) : std::nullopt;
        // A null image and a failed encoding both become empty bytes, which the byte form reports
        // as unknownError. This keeps the failure on the main queue with the other outcomes.
        foundation::SharedBytes first(std::move(jpeg1).value_or(foundation::Bytes{}));
        foundation::SharedBytes second(std::move(jpeg2).value_or(foundation::Bytes{}));
        foundation::DispatchQueue::main()->async(
            [first = std::move(first), second = std::move(second), completion = std::move(completion)]() mutable {
                // The block is mutable so that the images and the completion can be moved on; in a
                // const block these moves would become copies.
                LMNetworkHelper::shared().makeFaceMatchCall(first, second, std::move(completion));
            });
    });
}

void LMNetworkHelper::makeFaceMatchCall(foundation::SharedBytes image1Jpeg, foundation::SharedBytes image2Jpeg,
                                        NetworkCompletion completionHandler) {
    if (refuseBeforeInitialize(completionHandler)) return;

    foundation::DateFormatter formatter;
    formatter.setDateFormat("dd-MM-yyyy");
    // The format has no time part, so calls made on the same local day carry the same value.
    const LMNetworkRequests::Headers headers{{"referenceId", formatter.string(std::chrono::system_clock::now())}};
    const foundation::Dictionary fields{{"type", "id"}, {"dataLogging", "yes"}};

    // Has to precede the upload call, whose arguments move both images and the completion away.
    if (image1Jpeg->empty() || image2Jpeg->empty()) return failLater(std::move(completionHandler), Err::unknownError);
    LMNetworkRequests::upload(KavoriConstants::shared().getVerifyPairURL(),
                              {{"image1", std::move(image1Jpeg)}, {"image2", std::move(image2Jpeg)}},
                              fields, headers,
                              [completion = std::move(completionHandler)](std::optional<foundation::Error> error,
                                                                          std::optional<foundation::Dictionary> result) {
                                  checkFaceMatchResponse(error, result, completion);
                              });
}

void LMNetworkHelper::checkLivenessResponse(const std::optional<foundation::Error>& error,
                                            const std::optional<foundation::Dictionary>& result,
                                            const NetworkCompletion& completionHandler) {
    // The empty message leaves the error code as the only thing that tells a missing face from
    // other failures here.
    checkResponse(error, result, "liveness-score", "No face detected", "", completionHandler);
}

void LMNetworkHelper::checkFaceMatchResponse(const std::optional<foundation::Error>& error,
                                             const std::optional<foundation::Dictionary>& result,
                                             const NetworkCompletion& completionHandler) {
    // Handles this text in a 200 reply. The same text with status 400 is already turned into
    // serverFaceNotDetected by LMNetworkRequests::handleResponse and arrives here as an error,
    // which passes through unchanged.
    checkResponse(error, result, "match", "Face not detected in one or more images",
                  "Face not detected in one or more images", completionHandler);
}

}  // namespace kavori
