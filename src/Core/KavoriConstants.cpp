/*
 * Keeps the process-wide settings and turns the stored region into service URLs. Each URL is put
 * together on request from the region and base URLs held at that moment, so a later change to
 * either shows in the next call.
 */
#include "Core/KavoriConstants.h"

#include "foundation/EnvironmentSetting.h"

namespace kavori {

namespace {

using foundation::EnvironmentSetting;

}  // namespace

KavoriConstants& KavoriConstants::shared() {
    // Allocated and never deleted, so the reference stays valid even for code that runs during
    // static destruction.
    static KavoriConstants* instance = new KavoriConstants();
    return *instance;
}

KavoriConstants::KavoriConstants()
    : endpoints_{EnvironmentSetting::read("KAVORI_ASIA_PACIFIC_FACE_URL", KAVORI_ASIA_PACIFIC_FACE_URL),
                 EnvironmentSetting::read("KAVORI_ASIA_PACIFIC_DOCUMENT_URL", KAVORI_ASIA_PACIFIC_DOCUMENT_URL),
                 EnvironmentSetting::read("KAVORI_INDIA_FACE_URL", KAVORI_INDIA_FACE_URL)} {}

KavoriConstants::ServiceEndpoints KavoriConstants::buildTimeEndpoints() {
    return {KAVORI_ASIA_PACIFIC_FACE_URL, KAVORI_ASIA_PACIFIC_DOCUMENT_URL, KAVORI_INDIA_FACE_URL};
}

std::string KavoriConstants::getLivenessURL(bool crops) const {
    const std::string& base = region == KavoriParams::Region::asiaPacific ? endpoints_.asiaPacificFace : endpoints_.indiaFace;
    return base + (crops ? "/v1/photo/livenessCrops" : "/v1/photo/liveness");
}

std::string KavoriConstants::getVerifyPairURL() const {
    // Any region other than asiaPacific, unlisted raw values included, shares the India face host.
    const std::string& base =
        region == KavoriParams::Region::asiaPacific ? endpoints_.asiaPacificDocument : endpoints_.indiaFace;
    return base + "/v1/photo/verifyPair";
}

}  // namespace kavori
