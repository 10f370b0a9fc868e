/*
 * Checks how transport failures become URL error codes. urlErrorCode takes a curl result with the
 * system errno and the TLS verification result and picks one code; makeURLError then wraps a code
 * in an Error with a domain and a readable description. The first test runs a table through the
 * mapping, the second looks at the wrapped value.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

#include "foundation/Error.h"
#include "net/CurlErrorMapping.h"

namespace {

namespace URLError = foundation::URLError;

struct Row {
    CURLcode curl;
    // Long, like tlsResult below, because curl hands out both the errno and the verification
    // result as long. Zero means that there is no further detail.
    long osErrno;
    long tlsResult;
    std::int64_t expected;
};

// In these rows two curl results depend on a second value. CURLE_COULDNT_CONNECT is split by
// errno: ECONNREFUSED means the host refused, ENETUNREACH that there is no network.
// CURLE_PEER_FAILED_VERIFICATION is split by the TLS result, and with X509_V_OK, where the chain
// itself verified, it becomes serverCertificateUntrusted.
TEST(CurlErrorMappingTest, EveryRowOfTheTable) {
    const Row rows[] = {
        {CURLE_OK, 0, 0, 0},
        {CURLE_OPERATION_TIMEDOUT, 0, 0, URLError::timedOut},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, URLError::cannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, 0, URLError::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ENETDOWN, 0, URLError::notConnectedToInternet},
        {CURLE_COULDNT_RESOLVE_HOST, 0, 0, URLError::cannotFindHost},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, 0, URLError::cannotFindHost},
        {CURLE_SEND_ERROR, 0, 0, URLError::networkConnectionLost},
        {CURLE_SEND_FAIL_REWIND, 0, 0, URLError::networkConnectionLost},
        {CURLE_RECV_ERROR, 0, 0, URLError::networkConnectionLost},
        {CURLE_PARTIAL_FILE, 0, 0, URLError::networkConnectionLost},
        {CURLE_GOT_NOTHING, 0, 0, URLError::networkConnectionLost},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, 0, URLError::unsupportedURL},
        {CURLE_URL_MALFORMAT, 0, 0, URLError::badURL},
        {CURLE_WEIRD_SERVER_REPLY, 0, 0, URLError::badServerResponse},
        {CURLE_HTTP2, 0, 0, URLError::badServerResponse},
        {CURLE_BAD_CONTENT_ENCODING, 0, 0, URLError::cannotDecodeContentData},
        {CURLE_TOO_MANY_REDIRECTS, 0, 0, URLError::httpTooManyRedirects},
        {CURLE_FILESIZE_EXCEEDED, 0, 0, URLError::dataLengthExceedsMaximum},
        {CURLE_SSL_CONNECT_ERROR, 0, 0, URLError::secureConnectionFailed},
        {CURLE_SSL_CACERT_BADFILE, 0, 0, URLError::secureConnectionFailed},
        {CURLE_SSL_CERTPROBLEM, 0, 0, URLError::clientCertificateRejected},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_HAS_EXPIRED, URLError::serverCertificateHasBadDate},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_NOT_YET_VALID, URLError::serverCertificateNotYetValid},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
         URLError::serverCertificateHasUnknownRoot},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
         URLError::serverCertificateHasUnknownRoot},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_OK, URLError::serverCertificateUntrusted},
        {CURLE_READ_ERROR, 0, 0, URLError::cannotOpenFile},
        {CURLE_ABORTED_BY_CALLBACK, 0, 0, URLError::cancelled},
        {CURLE_OUT_OF_MEMORY, 0, 0, URLError::unknown},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the message names the three inputs
    // of the row that failed.
    for (const Row& row : rows) {
        EXPECT_EQ(net::urlErrorCode(row.curl, row.osErrno, row.tlsResult), row.expected)
            << curl_easy_strerror(row.curl) << " errno " << row.osErrno << " tls " << row.tlsResult;
    }
}

TEST(CurlErrorMappingTest, ErrorValueCarriesDomainCodeAndDescription) {
    const foundation::Error error = net::makeURLError(URLError::timedOut);
    EXPECT_EQ(error.domain, foundation::kURLErrorDomain);
    EXPECT_EQ(error.code, URLError::timedOut);
    EXPECT_EQ(error.localizedDescription(), "The request timed out.");
    // An arbitrary number must still give some text, so callers can show the description without
    // checking the code first.
    EXPECT_FALSE(net::makeURLError(-424242).localizedDescription().empty());
}

}  // namespace
