#pragma once

#include <curl/curl.h>

#include <string>

namespace kelmora {

// Why a call into a library or the system failed, as far as the application words it itself:
// the common results of curl and the common errno values. Everything else is `other`, shown in
// the library's own words. Any thread.
enum class SystemReason {
    noError,
    unsupportedProtocol,
    malformedURL,
    unresolvedHost,
    connectFailed,
    invalidReply,
    partialReply,
    outOfMemory,
    requestTimedOut,
    cancelled,
    closedWithoutReply,
    sendFailed,
    receiveFailed,
    unknownEncoding,
    replyTooLarge,
    tooManyRedirects,
    connectionRefused,
    connectionTimedOut,
    hostUnreachable,
    hostDown,
    networkUnreachable,
    networkDown,
    connectionReset,
    connectionAborted,
    notConnected,
    brokenPipe,
    addressInUse,
    addressNotAvailable,
    accessDenied,
    notPermitted,
    noSuchFile,
    tooManyOpenFiles,
    tooManyOpenFilesInSystem,
    invalidArgument,
    temporarilyUnavailable,
    interrupted,
    badDescriptor,
    cannotExecute,
    // Our own refusals of a request before it is sent.
    invalidRequestHeader,
    unsupportedMethod,
    other,  // stays last
};

// A foreign failure: its reason, and the library's own text (the text shown for `other`; for
// unsupportedMethod the method).
struct SystemError {
    SystemReason reason = SystemReason::other;
    std::string libraryText;

    friend bool operator==(const SystemError&, const SystemError&) = default;
};

SystemError curlError(CURLcode code);
SystemError osError(int error);

}  // namespace kelmora
