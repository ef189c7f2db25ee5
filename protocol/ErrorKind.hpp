#pragma once

namespace kelmora {

// What went wrong, for the failures the program reports itself. The application words each
// kind; the arguments a kind uses are named beside it (see Failure).
enum class ErrorKind {
    // A foreign failure: `reason`, and `detail` in the library's own words.
    system,
    cancelled,
    // An exception of no kind of ours: `detail` is its own text, when it has one.
    unknown,

    // Speaker requests. `action` is the request, `host` the speaker's address.
    soapUnanswered,    // `cause`: why no answer came
    soapFault,         // `code` and `detail`: the speaker's error code and description
    soapInvalidReply,  // `code`: the HTTP status
    invalidAddress,
    invalidSpeakerAddress,
    invalidCoordinator,
    invalidVolumeRequest,
    invalidXmlReply,
    noTopology,
    invalidTopology,
    noReachableCoordinator,  // `host`
    deviceDescriptionUnreadable,
    noRoomName,  // `host`
    noCurrentSource,
    oldStreamStillOpen,  // `detail`: the transport state (empty: not reported); `cause`: the last refusal, if any
    invalidGroupVolume,

    // libFLAC.
    flacNotInstalled,
    flacNotLoaded,      // `detail`: the loader's text
    flacSymbolMissing,  // `detail`: the symbol's suffix
    flacEncoderNotCreated,
    flacEncoderNotStarted,
    flacNoAudio,

    // The stream server. `host` is the listener's address and port.
    serverEnded,
    invalidListenerAddress,
    listenerFailed,  // `cause`
    listenerAlreadyStarted,
    serverNotReady,
    listenerNotReadyForSession,
    portInUse,  // `host`: the address, `code`: the port

    // The encoder.
    ffmpegNotInstalled,
    ffmpegMissingForMP3,
    ffmpegPipeNotNonBlocking,
    ffmpegPipeSignalNotIgnored,
    ffmpegEnded,  // `code`: its exit status
    ffmpegSaid,   // `detail`: what it wrote to its error output
    pcmNotHandedToFFmpeg,

    // The capture. A failing sound-server step carries its error number in `code`.
    captureTapFailed,
    captureFormatFailed,
    captureDeviceFailed,
    captureCallbackFailed,
    captureStartFailed,
    unsupportedCaptureFormat,
    unexpectedFrameFormat,
    audioBufferNotCreated,
    audioCallbackMissing,
    // The sound server did not answer a capture step in time: `code` its error number, `cause`
    // the step (one of the kinds above).
    soundServerUnanswered,

    // The session.
    audioBufferMissing,
    routeProbeNotCreated,
    noRoute,  // `host`
    localAddressUnknown,
    localAddressNotIPv4,
    invalidPort,
    unsupportedSampleRate,  // `format`
    streamRunning,

    // The saved speakers.
    addressAlreadySaved,
    speakersNotSaved,
    tooManySpeakers,      // `code`: how many may be saved
    speakerListTooLarge,  // the list would pass the bytes that are stored
    speakerNameTooLong,   // `code`: how many characters a name may have
};

}  // namespace kelmora
