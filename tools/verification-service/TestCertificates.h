#pragma once

#include <filesystem>
#include <string>

namespace verification {

// Which server certificate the service presents. Every profile but `trusted` exists to
// show that the client refuses it.
enum class CertificateProfile {
    trusted,    // signed by the service's own CA, for 127.0.0.1 and localhost, valid now
    expired,    // signed by the CA, but its validity ended yesterday
    wrongHost,  // signed by the CA, valid now, but for another host name only
};

// A throw-away certificate authority and one server certificate signed by it, made with
// the OpenSSL API into `folder` (PEM files, owner-only): ca.pem (the trust anchor a
// client is given), server.pem and server-key.pem.
struct TestCertificates {
    std::filesystem::path caFile;
    std::filesystem::path certificateFile;
    std::filesystem::path privateKeyFile;

    // Empty paths and a message in *error when OpenSSL fails.
    static TestCertificates generate(const std::filesystem::path& folder, CertificateProfile profile,
                                     std::string* error = nullptr);
};

}  // namespace verification
