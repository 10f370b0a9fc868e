/*
 * Makes a fresh test CA and a server certificate signed by it, and writes them with the server's
 * key as PEM files. generate() creates both keys, then the CA certificate, which has to exist
 * first because the server certificate takes its issuer name, key identifier and signature from
 * it. The profile changes only the server certificate, so the CA stays valid in each case. The
 * CA's key is never written, so nothing more can be signed with it once generate() returns.
 */
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace verification {

namespace {

// Lets the early returns below release OpenSSL objects without cleanup code.
struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// The context gives OpenSSL both certificates, because some values are computed: "hash" from the
// subject's public key, "keyid:always" from the issuer's key identifier. The public key must
// therefore be set before this is called.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so ext is freed here whether or not it succeeded. The -1 appends
    // it.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// notBefore/notAfter are offsets from now in seconds.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                     long notBefore, long notAfter, bool isCA, const char* subjectAltName) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_set_pubkey(cert.get(), key);
    // Points into the certificate, which keeps ownership: the entries are added in place and name
    // must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kavori test service"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate is its own signer, which makes the CA self-signed. Its
    // issuer name is then its own subject, so the subject has to be complete by now.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = addExtension(cert.get(), signer, NID_basic_constraints, isCA ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
              addExtension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
              addExtension(cert.get(), signer, NID_key_usage,
                           isCA ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    if (ok && issuer) ok = addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Clients match the host against these names, and generally ignore the common name when they
    // are present.
    if (ok && subjectAltName) ok = addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
    if (ok && !isCA) ok = addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Signing comes last because the signature covers everything set above. X509_sign returns the
    // signature's size, so 0 is the failure. issuer and issuerKey must belong together, or the
    // signature will not verify.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

std::FILE* openPrivate(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) chmod(path.c_str(), S_IRUSR | S_IWUSR);
    return f;
}

bool writeCertificate(const std::filesystem::path& path, X509* cert) {
    std::FILE* f = openPrivate(path);
    if (!f) return false;
    const bool ok = PEM_write_X509(f, cert) == 1;
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, since buffered bytes may only reach the disk here.
    return std::fclose(f) == 0 && ok;
}

bool writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    std::FILE* f = openPrivate(path);
    if (!f) return false;
    // No cipher and no passphrase: the key is stored unencrypted and can be loaded without a
    // prompt.
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// The folder must already exist, as opening a file does not create it. On failure the result is
// default-constructed, and error, which may be null, gets the reason.
TestCertificates TestCertificates::generate(const std::filesystem::path& folder, CertificateProfile profile,
                                            std::string* error) {
    const auto fail = [&](const char* what) {
        if (error) *error = what;
        return TestCertificates{};
    };
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return fail("cannot generate keys");

    constexpr long day = 24 * 60 * 60;
    // Starting a day in the past keeps the certificate valid for a client whose clock runs
    // somewhat behind.
    Cert ca = makeCertificate(caKey.get(), "Kavori test CA", nullptr, nullptr, 1, -day, 30 * day, true, nullptr);
    if (!ca) return fail("cannot make the CA certificate");

    // An expired certificate ran from 30 days ago until yesterday; the others run from yesterday
    // for 30 days ahead.
    const long notBefore = profile == CertificateProfile::expired ? -30 * day : -day;
    const long notAfter = profile == CertificateProfile::expired ? -day : 30 * day;
    const char* names = profile == CertificateProfile::wrongHost ? "DNS:service.invalid" : "IP:127.0.0.1,DNS:localhost";
    const char* commonName = profile == CertificateProfile::wrongHost ? "service.invalid" : "127.0.0.1";
    Cert server = makeCertificate(serverKey.get(), commonName, ca.get(), caKey.get(), 2, notBefore, notAfter, false, names);
    if (!server) return fail("cannot make the server certificate");

    TestCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
    // Stops at the first file that fails; those already written stay in the folder.
    if (!writeCertificate(files.caFile, ca.get()) || !writeCertificate(files.certificateFile, server.get()) ||
        !writeKey(files.privateKeyFile, serverKey.get())) {
        return fail("cannot write the certificate files");
    }
    return files;
}

}  // namespace verification
