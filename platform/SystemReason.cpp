#include "platform/SystemReason.hpp"

#include <cerrno>
#include <cstring>

namespace kelmora {

namespace {

SystemReason reasonOfCurl(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return SystemReason::noError;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return SystemReason::unsupportedProtocol;
        case CURLE_URL_MALFORMAT:
            return SystemReason::malformedURL;
        case CURLE_COULDNT_RESOLVE_HOST:
            return SystemReason::unresolvedHost;
        case CURLE_COULDNT_CONNECT:
            return SystemReason::connectFailed;
        case CURLE_WEIRD_SERVER_REPLY:
            return SystemReason::invalidReply;
        case CURLE_PARTIAL_FILE:
            return SystemReason::partialReply;
        case CURLE_OUT_OF_MEMORY:
            return SystemReason::outOfMemory;
        case CURLE_OPERATION_TIMEDOUT:
            return SystemReason::requestTimedOut;
        case CURLE_ABORTED_BY_CALLBACK:
            return SystemReason::cancelled;
        case CURLE_GOT_NOTHING:
            return SystemReason::closedWithoutReply;
        case CURLE_SEND_ERROR:
            return SystemReason::sendFailed;
        case CURLE_RECV_ERROR:
            return SystemReason::receiveFailed;
        case CURLE_BAD_CONTENT_ENCODING:
            return SystemReason::unknownEncoding;
        case CURLE_WRITE_ERROR:
            return SystemReason::replyTooLarge;
        case CURLE_TOO_MANY_REDIRECTS:
            return SystemReason::tooManyRedirects;
        default:
            return SystemReason::other;
    }
}

SystemReason reasonOfErrno(int error) {
    switch (error) {
        case ECONNREFUSED:
            return SystemReason::connectionRefused;
        case ETIMEDOUT:
            return SystemReason::connectionTimedOut;
        case EHOSTUNREACH:
            return SystemReason::hostUnreachable;
        case EHOSTDOWN:
            return SystemReason::hostDown;
        case ENETUNREACH:
            return SystemReason::networkUnreachable;
        case ENETDOWN:
            return SystemReason::networkDown;
        case ECONNRESET:
            return SystemReason::connectionReset;
        case ECONNABORTED:
            return SystemReason::connectionAborted;
        case ENOTCONN:
            return SystemReason::notConnected;
        case EPIPE:
            return SystemReason::brokenPipe;
        case EADDRINUSE:
            return SystemReason::addressInUse;
        case EADDRNOTAVAIL:
            return SystemReason::addressNotAvailable;
        case EACCES:
            return SystemReason::accessDenied;
        case EPERM:
            return SystemReason::notPermitted;
        case ENOENT:
            return SystemReason::noSuchFile;
        case ENOMEM:
            return SystemReason::outOfMemory;
        case EMFILE:
            return SystemReason::tooManyOpenFiles;
        case ENFILE:
            return SystemReason::tooManyOpenFilesInSystem;
        case EINVAL:
            return SystemReason::invalidArgument;
        case EAGAIN:
            return SystemReason::temporarilyUnavailable;
        case EINTR:
            return SystemReason::interrupted;
        case EBADF:
            return SystemReason::badDescriptor;
        case ENOEXEC:
            return SystemReason::cannotExecute;
        case ECANCELED:
            return SystemReason::cancelled;
        default:
            return SystemReason::other;
    }
}

}  // namespace

SystemError curlError(CURLcode code) {
    return {reasonOfCurl(code), curl_easy_strerror(code)};
}

SystemError osError(int error) {
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not live in the buffer.
    return {reasonOfErrno(error), strerror_r(error, buffer, sizeof buffer)};
}

}  // namespace kelmora
