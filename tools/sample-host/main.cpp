// The sample host application: uses the SDK only through its public headers, as a
// host app would. Its default run needs no arguments and no network.
#include <cstdio>
#include <string>

#include <KavoriSDK/Core/KavoriConstants.h>
#include <KavoriSDK/Core/KavoriParams.h>
#include <KavoriSDK/Core/KavoriSDK.h>
#include <KavoriSDK/Core/KavoriSDKVersion.h>
#include <KavoriSDK/Core/LMDocConfig.h>
#include <KavoriSDK/Core/LMFaceConfig.h>

using kavori::KavoriParams;

int main() {
    std::printf("%s", reinterpret_cast<const char*>(KavoriSDKVersionString));
    std::printf("initialised before initialize(): %s\n", kavori::KavoriSDK::isInitialized() ? "yes" : "no");

    kavori::KavoriSDK::initialize("sample-app", "sample-key", KavoriParams::Region::asiaPacific,
                                  KavoriParams::Product::product0);
    std::printf("initialised: %s\n", kavori::KavoriSDK::isInitialized() ? "yes" : "no");

    kavori::LMDocConfig doc;
    doc.setDocumentType(KavoriParams::DocumentType::passport);
    doc.setShouldShowReviewPage(true);
    doc.setDocCaptureTitle("Scan your passport");
    std::printf("document frame aspect ratio: %.3f\n", doc.getAspectRatio());

    kavori::LMFaceConfig face;
    face.setLivenessMode(KavoriParams::LivenessMode::textureLiveness);
    face.setShouldOptimizeLivenessCall(true);
    face.setClientID("sample-client");
    std::printf("face liveness mode: %lld\n", static_cast<long long>(KavoriParams::rawValue(face.livenessMode)));

    for (std::int64_t region : {0, 1}) {
        kavori::KavoriSDK::initialize("sample-app", "sample-key", region, 0);
        const auto& constants = kavori::KavoriConstants::shared();
        std::printf("region %lld: liveness %s\n                 crops %s\n                 verifyPair %s\n",
                    static_cast<long long>(region), constants.getLivenessURL(false).c_str(),
                    constants.getLivenessURL(true).c_str(), constants.getVerifyPairURL().c_str());
    }

    if (auto code = KavoriParams::getError(103)) {
        std::printf("error 103: %s\n", KavoriParams::defaultMessage(*code).c_str());
    }
    std::printf("error 7 is %s\n", KavoriParams::getError(7) ? "known" : "not an SDK error");
    return 0;
}
