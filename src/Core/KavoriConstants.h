#pragma once

#include <string>

#include "Core/KavoriParams.h"

namespace kavori {

// The process-wide settings store written by KavoriSDK::initialize, and the builder
// of the verification-service URLs. One shared instance, created on first use.
//
// The three service base URLs default to the values fixed at build time (CMake cache
// variables KAVORI_ASIA_PACIFIC_FACE_URL, KAVORI_ASIA_PACIFIC_DOCUMENT_URL,
// KAVORI_INDIA_FACE_URL). For tests, staging and the sample host each can be
// overridden at run time by the environment variable of the same name, read once when
// the shared instance is created, or by setServiceEndpoints().
class KavoriConstants {
public:
    struct ServiceEndpoints {
        std::string asiaPacificFace;
        std::string asiaPacificDocument;
        std::string indiaFace;
    };

    static KavoriConstants& shared();

    // Written by initialize only; read by the upload layer, analytics and URL builders.
    KavoriParams::Region region = KavoriParams::Region::asiaPacific;
    KavoriParams::Product product = KavoriParams::Product::product0;
    std::string appId;
    std::string appKey;

    // Base URL of the role chosen by `region` plus "/v1/photo/liveness" or "/v1/photo/livenessCrops".
    std::string getLivenessURL(bool crops) const;
    // Asia-Pacific document host for region 0, India face host otherwise, plus "/v1/photo/verifyPair".
    std::string getVerifyPairURL() const;

    const ServiceEndpoints& serviceEndpoints() const { return endpoints_; }
    void setServiceEndpoints(ServiceEndpoints endpoints) { endpoints_ = std::move(endpoints); }
    static ServiceEndpoints buildTimeEndpoints();

private:
    KavoriConstants();
    ServiceEndpoints endpoints_;
};

}  // namespace kavori
