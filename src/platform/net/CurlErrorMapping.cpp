/*
 * Turns the outcome of a libcurl transfer into a URL error in two steps. The first reduces the
 * curl code to one platform code, consulting the socket errno only for a failed connect and the
 * TLS verify result only for a rejected peer certificate. The second wraps such a code in an error
 * value with a readable description and, when given, the failing URL. Neither step keeps state
 * between calls beyond a constant table of descriptions.
 */
#include "net/CurlErrorMapping.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <map>

namespace net {

namespace URLError = foundation::URLError;

std::int64_t urlErrorCode(int curlCode, long osErrno, long tlsVerifyResult) {
    switch (static_cast<CURLcode>(curlCode)) {
    // Zero means success and is not an error code: makeURLError does not treat it specially and
    // would still build an error from it, so callers have to test for 0 first.
    case CURLE_OK:
        return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLError::unsupportedURL;
    case CURLE_URL_MALFORMAT:
        return URLError::badURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return URLError::cannotFindHost;
    // With the default osErrno of 0 the cause is unknown and the answer is cannotConnectToHost,
    // the same as for ECONNREFUSED.
    case CURLE_COULDNT_CONNECT:
        // No interface or no route at all is "offline"; anything else is the host refusing.
        return osErrno == ENETUNREACH || osErrno == ENETDOWN ? URLError::notConnectedToInternet
                                                             : URLError::cannotConnectToHost;
    // Covers both limits of the transfer engine: libcurl's own limit on the whole transfer, and
    // the idle limit, for which Transfer::collect puts in this code itself.
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::timedOut;
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:  // a request whose whole body went out is not sent again
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return URLError::networkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return URLError::badServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
        return URLError::cannotDecodeContentData;
    case CURLE_TOO_MANY_REDIRECTS:
        return URLError::httpTooManyRedirects;
    // Transfer::collect substitutes this code when a reply outgrows its limit. The aborted write
    // callback alone would surface as CURLE_WRITE_ERROR, which has no case here and would end as
    // unknown.
    case CURLE_FILESIZE_EXCEEDED:
        return URLError::dataLengthExceedsMaximum;
    case CURLE_PEER_FAILED_VERIFICATION:
        // The curl code says only that verification failed; OpenSSL's result tells why. A host
        // name mismatch can leave that result at 0 (X509_V_OK), because the chain itself verified,
        // and so takes the default branch.
        switch (tlsVerifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return URLError::serverCertificateHasBadDate;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return URLError::serverCertificateNotYetValid;
        // All four mean that no chain to a trusted root could be built, whether the certificate
        // signed itself or an issuer is absent.
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return URLError::serverCertificateHasUnknownRoot;
        default:
            return URLError::serverCertificateUntrusted;
        }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return URLError::secureConnectionFailed;
    case CURLE_SSL_CERTPROBLEM:
        return URLError::clientCertificateRejected;
    case CURLE_READ_ERROR:
        return URLError::cannotOpenFile;
    case CURLE_ABORTED_BY_CALLBACK:
        return URLError::cancelled;
    // Also takes CURLE_FAILED_INIT, which the transfer engine reports when a transfer could not be
    // set up or added.
    default:
        return URLError::unknown;
    }
}

foundation::Error makeURLError(std::int64_t code, const std::string& failingURL) {
    // Never destroyed: the network thread may still map a failure while the process exits.
    static const auto& descriptions = *new const std::map<std::int64_t, const char*>{
        {URLError::unknown, "An unknown error occurred."},
        {URLError::cancelled, "cancelled"},
        {URLError::badURL, "unsupported URL"},
        {URLError::timedOut, "The request timed out."},
        {URLError::unsupportedURL, "unsupported URL"},
        {URLError::cannotFindHost, "A server with the specified hostname could not be found."},
        {URLError::cannotConnectToHost, "Could not connect to the server."},
        {URLError::networkConnectionLost, "The network connection was lost."},
        {URLError::httpTooManyRedirects, "too many HTTP redirects"},
        {URLError::notConnectedToInternet, "The Internet connection appears to be offline."},
        {URLError::badServerResponse, "The server returned a bad response."},
        {URLError::cannotDecodeContentData, "The data couldn't be decoded."},
        {URLError::dataLengthExceedsMaximum, "The resource exceeds the maximum size."},
        {URLError::secureConnectionFailed, "An SSL error has occurred and a secure connection to the server cannot be made."},
        {URLError::serverCertificateHasBadDate, "The certificate for this server is invalid (expired)."},
        {URLError::serverCertificateUntrusted, "The certificate for this server is invalid."},
        {URLError::serverCertificateHasUnknownRoot, "The certificate for this server was signed by an unknown authority."},
        {URLError::serverCertificateNotYetValid, "The certificate for this server is not yet valid."},
        {URLError::clientCertificateRejected, "The server did not accept the certificate."},
        {URLError::cannotOpenFile, "The file could not be opened."},
    };
    foundation::Error error{foundation::kURLErrorDomain, code, {}};
    // A lookup that misses changes only the text: the error keeps the code it was given and
    // borrows the description of unknown, whose entry must stay in the table or at() would throw.
    const auto found = descriptions.find(code);
    error.userInfo[foundation::kLocalizedDescriptionKey] =
        found != descriptions.end() ? found->second : descriptions.at(URLError::unknown);
    // The key is left out rather than set to an empty string, so its presence means that a URL was
    // given.
    if (!failingURL.empty()) error.userInfo["NSErrorFailingURLStringKey"] = failingURL;
    return error;
}

}  // namespace net
