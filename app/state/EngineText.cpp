/*
 * Turns the engine's enums, failures and counters into translated text for display and keeps no
 * state of its own. Failures are the centre: failure words a kind, calls itself for the cause and
 * leaves ErrorKind::system to system, while checkFailure gives a shorter verdict on a connection
 * check. The diagnostics text is built from the top down, with report joining what route, counters
 * and note return, and these calling transport, rate and failure in turn. Results depend on the
 * translator and default locale in force during the call, so text already returned does not change
 * language later.
 */
#include "app/state/EngineText.hpp"

#include <QStringList>

#include <QLocale>

namespace kelmora {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QString EngineText::status(const BridgeStatus& status) {
    using Phase = BridgeStatus::Phase;
    // There is no default label, so a compiler that checks enum switches can point out a phase
    // without a text. The empty string after the switch is for a value that matches no case.
    switch (status.phase) {
        case Phase::ready:
            // The English literal is also the key of the translation: after a change of wording
            // the lookup finds nothing until the catalogue has the new text, and the English shows
            // meanwhile.
            return tr("Ready");
        case Phase::starting:
            return tr("Starting the stream …");
        case Phase::releasingPrevious:
            return tr("Releasing the Sonos stream …");
        case Phase::waitingForFetch:
            return tr("Waiting for Sonos to fetch the stream …");
        case Phase::connected:
            // A status without a format is worded as WAV, giving "WAV direct connected".
            return tr("%1 connected").arg(formatLabel(status.format.value_or(AudioFormat::wav)));
        case Phase::recovering:
            return tr("Restoring the connection …");
        case Phase::pausedAtSpeaker:
            return tr("Paused at the speaker");
        case Phase::waitingForAudio:
            return tr("Waiting for system audio");
        case Phase::noFetch:
            return tr("No active stream fetch");
        case Phase::encoderWaiting:
            return tr("The encoder is waiting for usable audio");
        case Phase::soundServerGone:
            return tr("Sound server unreachable – the stream goes on with silence");
        case Phase::reconnecting:
            return tr("Sound server unreachable – connecting again (attempt %1) …").arg(status.attempt);
        case Phase::stopping:
            return tr("Stopping the stream …");
        case Phase::stopped:
            return tr("Stream stopped");
        case Phase::stopPending:
            return tr("Sonos stop pending");
        case Phase::endedByWatchdog:
            return tr("Stream ended: nothing was transferred");
        case Phase::endedAfterPause:
            return tr("Stream ended after a 30-minute pause");
        case Phase::endedSoundServerGone:
            return tr("Stream ended: sound server unreachable");
        case Phase::otherSource:
            return tr("Sonos is playing another source");
        case Phase::encoderFailed:
            return tr("Encoder failed");
        case Phase::startFailed:
            return tr("Start failed");
        case Phase::portInUse:
            return tr("TCP port in use");
        case Phase::coordinatorFound:
            return tr("Sonos coordinator found");
        case Phase::probeFailed:
            return tr("Connection check failed");
    }
    return {};
}

QString EngineText::formatLabel(AudioFormat format) {
    switch (format.value()) {
        case AudioFormat::wav:
            return tr("WAV direct");
        case AudioFormat::flac:
            return tr("FLAC 24 bit");
        case AudioFormat::mp3:
            return tr("MP3 radio");
    }
    return {};
}

QString EngineText::volumeError(Bridge::VolumeError error) {
    switch (error) {
        case Bridge::VolumeError::readFailed:
            return tr("The volume could not be read.");
        case Bridge::VolumeError::writeFailed:
            return tr("The volume could not be set.");
    }
    return {};
}

// Judges in two passes: first the whole cause chain for a sign of silence, then the outermost kind
// alone. A noReachableCoordinator caused by a hostUnreachable system error thus reads "does not
// answer"; the sentence about the room appears only when no link of the chain matches.
QString EngineText::checkFailure(const Failure& failure, const QString& address) {
    // Whatever the request was, no answer at all means nobody is there.
    for (const Failure* each = &failure; each; each = each->cause.get()) {
        // A link of another kind says nothing about the network by itself, but its cause may, so
        // the walk goes on. The pointers only borrow from `failure`, which has to stay alive
        // meanwhile.
        if (each->kind != ErrorKind::system) continue;
        switch (each->reason) {
            case SystemReason::unresolvedHost:
            case SystemReason::connectFailed:
            case SystemReason::requestTimedOut:
            case SystemReason::closedWithoutReply:
            case SystemReason::connectionRefused:
            case SystemReason::connectionTimedOut:
            case SystemReason::hostUnreachable:
            case SystemReason::hostDown:
            case SystemReason::networkUnreachable:
            case SystemReason::networkDown:
                return tr("The speaker at %1 does not answer.").arg(address);
            default:
                // Leaves only the switch; the loop then moves on to the next cause. accessDenied,
                // for instance, does not prove that the speaker is silent.
                break;
        }
    }
    switch (failure.kind) {
        case ErrorKind::localAddressUnknown:
        case ErrorKind::localAddressNotIPv4:
            // These two kinds concern this computer's own address, so a verdict naming the speaker
            // would mislead; the full sentence serves instead.
            return EngineText::failure(failure);
        case ErrorKind::soapUnanswered:
            return tr("The speaker at %1 does not answer.").arg(address);
        case ErrorKind::noReachableCoordinator:
            return tr("This computer does not reach the room of the speaker at %1.").arg(address);
        // The kinds from here to noRoomName complain about the content of an answer, not about its
        // absence, hence a sentence about the sort of device and not about the connection.
        case ErrorKind::soapFault:
        case ErrorKind::soapInvalidReply:
        case ErrorKind::invalidXmlReply:
        case ErrorKind::noTopology:
        case ErrorKind::invalidTopology:
        case ErrorKind::deviceDescriptionUnreadable:
        case ErrorKind::noRoomName:
            return tr("The device at %1 does not answer as a Sonos speaker does.").arg(address);
        default:
            return tr("The speaker at %1 could not be checked.").arg(address);
    }
}

QString EngineText::speakerAddressRule() {
    return tr("Cannot be checked: only IPv4 addresses, without a port");
}

// Gives the detailed text that goes with checkFailure's verdict, or an empty string for the two
// kinds whose full text checkFailure can itself return. Both functions have to name the same
// kinds, or a sentence would appear twice.
QString EngineText::checkParticulars(const Failure& failure) {
    const bool said = failure.kind == ErrorKind::localAddressUnknown || failure.kind == ErrorKind::localAddressNotIPv4;
    return said ? QString() : EngineText::failure(failure);
}

// Words the failure by its kind, and the kind also decides what the fields mean: `code` is the
// port for portInUse, the limit for tooManySpeakers and the status for ffmpegEnded.
QString EngineText::failure(const Failure& failure) {
    const QString action = q(failure.action);
    const QString host = q(failure.host);
    const QString code = q(failure.code);
    const QString detail = q(failure.detail);
    // The recursion words the whole chain before the switch, although only soapUnanswered,
    // oldStreamStillOpen and listenerFailed insert the result. It ends at the failure without a
    // cause, where this string stays empty.
    const QString cause = failure.cause ? EngineText::failure(*failure.cause) : QString();
    // A kind added to ErrorKind needs a case here. Without one the function ends in an empty
    // string, and a caller that puts words in front would show a bare prefix such as "Sonos stop:
    // ".
    switch (failure.kind) {
        case ErrorKind::system:
            return system(failure.reason, detail);
        case ErrorKind::cancelled:
            return tr("Operation cancelled.");
        case ErrorKind::unknown:
            return detail.isEmpty() ? tr("Unknown error.") : detail;

        case ErrorKind::soapUnanswered:
            // Passing all values to one arg call matters: the placeholders are filled in a single
            // pass, so a "%1" inside the cause's text is left alone, while chained calls would
            // substitute into it. With requestTimedOut as the cause, the text ends in ":1400: The
            // request timed out."
            return tr("%1 on %2:1400: %3").arg(action, host, cause);
        case ErrorKind::soapFault:
            return tr("%1 on %2: Sonos error %3 %4").arg(action, host, code, detail);
        case ErrorKind::soapInvalidReply:
            return tr("%1 on %2: HTTP %3 or invalid SOAP XML.").arg(action, host, code);
        case ErrorKind::invalidAddress:
            return tr("Enter a valid IPv4 address.");
        case ErrorKind::invalidSpeakerAddress:
            return tr("Enter a valid Sonos IPv4 address.");
        case ErrorKind::invalidCoordinator:
            return tr("Invalid coordinator IP.");
        case ErrorKind::invalidVolumeRequest:
            return tr("Invalid group volume or coordinator IP.");
        case ErrorKind::invalidXmlReply:
            return tr("Invalid XML reply from Sonos.");
        case ErrorKind::noTopology:
            return tr("GetZoneGroupState returned no group topology.");
        case ErrorKind::invalidTopology:
            return tr("The Sonos group topology is invalid.");
        case ErrorKind::noReachableCoordinator:
            return QString(tr("No reachable group coordinator in the topology for %1. For a stereo pair, try the other "
                              "IP as well."))
                .arg(host);
        case ErrorKind::deviceDescriptionUnreadable:
            return tr("The Sonos device description could not be read.");
        case ErrorKind::noRoomName:
            return tr("Sonos reports no room name for %1.").arg(host);
        case ErrorKind::noCurrentSource:
            return tr("Sonos reports no current playback source.");
        case ErrorKind::oldStreamStillOpen: {
            // `detail` is the playback state here, not a sentence. With "PLAYING" and a
            // requestTimedOut cause the result is "Sonos still holds the old stream open
            // (PLAYING). The request timed out."; without a cause the joining space is left out
            // too.
            const QString state = detail.isEmpty() ? tr("Unknown") : detail;
            const QString text = tr("Sonos still holds the old stream open (%1).").arg(state);
            return failure.cause ? text + " " + cause : text;
        }
        case ErrorKind::invalidGroupVolume:
            return tr("Sonos reports no valid group volume.");

        case ErrorKind::flacNotInstalled:
            return tr("FLAC 24 bit needs libFLAC. To install it: sudo apt install libflac12");
        case ErrorKind::flacNotLoaded:
            return tr("libFLAC could not be loaded: %1").arg(detail.isEmpty() ? tr("unknown loading error") : detail);
        case ErrorKind::flacSymbolMissing:
            return tr("libFLAC: the function symbol %1 is missing.").arg(detail);
        case ErrorKind::flacEncoderNotCreated:
            return tr("The FLAC encoder could not be created.");
        case ErrorKind::flacEncoderNotStarted:
            return tr("The FLAC encoder could not be started.");
        case ErrorKind::flacNoAudio:
            return tr("FLAC could not produce audio data.");

        case ErrorKind::serverEnded:
            return tr("HTTP server ended.");
        case ErrorKind::invalidListenerAddress:
            return tr("Invalid address for the HTTP listener: %1.").arg(host);
        case ErrorKind::listenerFailed:
            return tr("HTTP listener %1: %2").arg(host, cause);
        case ErrorKind::listenerAlreadyStarted:
            return tr("The HTTP listener was already started or ended.");
        case ErrorKind::serverNotReady:
            return tr("The HTTP server did not become ready in time.");
        case ErrorKind::listenerNotReadyForSession:
            return tr("The HTTP listener is not ready for a new session.");
        case ErrorKind::portInUse:
            // `code` fills both places marked %1, in the sentence and in the lsof command: "8090"
            // gives -iTCP:8090. A translation has to keep both, or the command loses its port.
            return QString(tr("TCP port %1 on %2 is already in use. Quit an older Kelmora that may still be running, "
                              "or look for the process in a terminal with: lsof -nP -iTCP:%1 -sTCP:LISTEN\nIf you "
                              "change the port in the settings, Sonos must be able to reach the new port."))
                .arg(code, host);

        case ErrorKind::ffmpegNotInstalled:
            return tr("FFmpeg is missing. Install it in a terminal with: sudo apt install ffmpeg");
        case ErrorKind::ffmpegMissingForMP3:
            return tr("FFmpeg is missing for the MP3 mode.");
        case ErrorKind::ffmpegPipeNotNonBlocking:
            return tr("The FFmpeg pipe could not be switched to non-blocking mode.");
        case ErrorKind::ffmpegPipeSignalNotIgnored:
            return tr("The FFmpeg pipe could not be set up for safe writing.");
        case ErrorKind::ffmpegEnded:
            return tr("FFmpeg ended (status %1).").arg(code);
        case ErrorKind::ffmpegSaid:
            return detail;
        case ErrorKind::pcmNotHandedToFFmpeg:
            return tr("PCM could not be handed to FFmpeg.");

        case ErrorKind::captureTapFailed:
        case ErrorKind::captureFormatFailed:
        case ErrorKind::captureDeviceFailed:
        case ErrorKind::captureCallbackFailed:
        case ErrorKind::captureStartFailed:
            // The five kinds share one sentence and differ only in the step named at its front, so
            // a new capture step needs a label here and a name in captureStepName.
            return captureStep(captureStepName(failure.kind), failure);
        case ErrorKind::unsupportedCaptureFormat:
            return tr("The sound server delivers no supported stereo float32 format.");
        case ErrorKind::unexpectedFrameFormat:
            return tr("Unexpected PCM frame format.");
        case ErrorKind::audioBufferNotCreated:
            return tr("The audio buffer could not be created.");
        case ErrorKind::audioCallbackMissing:
            return tr("The audio callback is missing.");
        case ErrorKind::soundServerUnanswered:
            // Only the kind of the cause is used, to name the step; its own text and code are not
            // shown. A captureFormatFailed cause begins the text with "Reading the capture
            // format:", no cause with "Sound server:".
            return tr("%1: The sound server does not answer (error %2). Check that PulseAudio or PipeWire is running.")
                .arg(failure.cause ? captureStepName(failure.cause->kind) : tr("Sound server"), code);

        case ErrorKind::audioBufferMissing:
            return tr("The audio buffer is missing.");
        case ErrorKind::routeProbeNotCreated:
            return tr("The UDP route probe could not be created.");
        case ErrorKind::noRoute:
            return tr("No IPv4 route to %1.").arg(host);
        case ErrorKind::localAddressUnknown:
            return tr("The local IPv4 address could not be determined.");
        case ErrorKind::localAddressNotIPv4:
            return tr("The computer's address must be an IPv4 address.");
        case ErrorKind::invalidPort:
            return tr("HTTP port: enter 1024 to 65535.");
        case ErrorKind::unsupportedSampleRate:
            return tr("%1 expects 44.1 or 48 kHz. Choose a matching output rate on the computer, or MP3 radio.")
                .arg(formatLabel(failure.format.value_or(AudioFormat::wav)));
        case ErrorKind::streamRunning:
            return tr("Stop the running stream first.");

        case ErrorKind::addressAlreadySaved:
            return tr("This IP address is already saved.");
        case ErrorKind::speakersNotSaved:
            return tr("The speaker list could not be saved.");
        case ErrorKind::tooManySpeakers:
            // `code` carries the limit itself, so the number is set where the failure is made and
            // the text follows it. speakerNameTooLong below works the same way.
            return tr("At most %1 speakers can be saved.").arg(q(failure.code));
        case ErrorKind::speakerListTooLarge:
            return tr("The speaker list would be too large. Choose a shorter name.");
        case ErrorKind::speakerNameTooLong:
            return tr("The name may be at most %1 characters long.").arg(q(failure.code));
    }
    return {};
}

// Returns a phrase and not a sentence, because its users put it in front: captureStep before
// "failed", soundServerUnanswered before a colon. A kind that is no capture step gives an empty
// string.
QString EngineText::captureStepName(ErrorKind step) {
    switch (step) {
        case ErrorKind::captureTapFailed:
            return tr("Creating the sound server capture");
        case ErrorKind::captureFormatFailed:
            return tr("Reading the capture format");
        case ErrorKind::captureDeviceFailed:
            return tr("Creating the private audio device");
        case ErrorKind::captureCallbackFailed:
            return tr("Registering the audio callback");
        case ErrorKind::captureStartFailed:
            return tr("Starting the audio capture");
        default:
            return {};
    }
}

QString EngineText::captureStep(const QString& step, const Failure& failure) {
    return tr("%1 failed (error %2). Check that PulseAudio or PipeWire is running.").arg(step, q(failure.code));
}

// `libraryText` is the failure's detail. Two of the reasons need it: unsupportedMethod, which
// inserts it as the name of the method, and other, where it is the entire text. For the rest it is
// dropped in favour of a translated sentence, so whatever more it said is not shown.
QString EngineText::system(SystemReason reason, const QString& libraryText) {
    switch (reason) {
        case SystemReason::noError:
            return tr("No error.");
        case SystemReason::unsupportedProtocol:
            return tr("Unsupported protocol.");
        case SystemReason::malformedURL:
            return tr("Invalid URL.");
        case SystemReason::unresolvedHost:
            return tr("The host name could not be resolved.");
        case SystemReason::connectFailed:
            return tr("Connection failed.");
        case SystemReason::invalidReply:
            return tr("Invalid reply from the server.");
        case SystemReason::partialReply:
            return tr("The reply was not transferred completely.");
        case SystemReason::outOfMemory:
            return tr("Not enough memory.");
        case SystemReason::requestTimedOut:
            return tr("The request timed out.");
        case SystemReason::cancelled:
            return tr("Operation cancelled.");
        case SystemReason::closedWithoutReply:
            return tr("The server closed the connection without a reply.");
        case SystemReason::sendFailed:
            return tr("Error sending the data.");
        case SystemReason::receiveFailed:
            return tr("Error receiving the data.");
        case SystemReason::unknownEncoding:
            return tr("Unknown encoding of the reply.");
        case SystemReason::replyTooLarge:
            return tr("The reply is too large.");
        case SystemReason::tooManyRedirects:
            return tr("Too many redirects.");
        case SystemReason::connectionRefused:
            return tr("Connection refused.");
        case SystemReason::connectionTimedOut:
            return tr("The connection timed out.");
        case SystemReason::hostUnreachable:
            return tr("Host unreachable.");
        case SystemReason::hostDown:
            return tr("The host is down.");
        case SystemReason::networkUnreachable:
            return tr("Network unreachable.");
        case SystemReason::networkDown:
            return tr("The network is down.");
        case SystemReason::connectionReset:
            return tr("Connection reset by the peer.");
        case SystemReason::connectionAborted:
            return tr("Connection aborted.");
        case SystemReason::notConnected:
            return tr("Not connected.");
        case SystemReason::brokenPipe:
            return tr("The connection was broken.");
        case SystemReason::addressInUse:
            return tr("The address is already in use.");
        case SystemReason::addressNotAvailable:
            return tr("The requested address is not available.");
        case SystemReason::accessDenied:
            return tr("Access denied.");
        case SystemReason::notPermitted:
            return tr("Operation not permitted.");
        case SystemReason::noSuchFile:
            return tr("No such file or directory.");
        case SystemReason::tooManyOpenFiles:
            return tr("Too many open files.");
        case SystemReason::tooManyOpenFilesInSystem:
            return tr("Too many open files in the system.");
        case SystemReason::invalidArgument:
            return tr("Invalid argument.");
        case SystemReason::temporarilyUnavailable:
            return tr("Resource temporarily unavailable.");
        case SystemReason::interrupted:
            return tr("Interrupted system call.");
        case SystemReason::badDescriptor:
            return tr("Bad file descriptor.");
        case SystemReason::cannotExecute:
            return tr("The program cannot be executed.");
        case SystemReason::invalidRequestHeader:
            return tr("Invalid header line in the request.");
        case SystemReason::unsupportedMethod:
            return tr("Unsupported HTTP method %1.").arg(libraryText);
        case SystemReason::other:
            return libraryText;
    }
    return libraryText;
}

// A missing rate shows as a dash, while zero is a value and shows as "0.00 Mbit/s" in English.
// With two decimals, 1.536 reads 1.54 in English and 1,54 in German.
QString EngineText::rate(std::optional<double> megabitsPerSecond) {
    if (!megabitsPerSecond) return "—";
    // The default locale is the language's (Translations), not the process's.
    return tr("%1 Mbit/s").arg(QLocale().toString(*megabitsPerSecond, 'f', 2));
}

QString EngineText::route(const RouteReport& route) {
    QStringList peers;
    for (const auto& peer : route.peers)
        peers.append(q(peer));
    QString address = q(route.address);
    // Without a port the address stands alone; port 8090 adds ":8090/TCP" to it. This pattern is
    // not passed through tr, as it holds no words to translate.
    if (route.port) address = QString("%1:%2/TCP").arg(address, QString::number(*route.port));
    // Four lines in one text, so a translation has to keep the line breaks and all four
    // placeholders. The 1400 is written here and not taken from the report. With no peers the
    // third line ends after its label.
    return tr("Sonos room: %1\nCoordinator: %2:1400\nGroup addresses: %3\nComputer stream: %4")
        .arg(q(route.room), q(route.coordinator), peers.join(", "), address);
}

// The order decides: a failure hides a state stored beside it, a missing state means no answer so
// far, and an empty one is an answer without content. With the first two tests swapped, a failure
// without a state would read "No answer yet".
QString EngineText::transport(const StreamCounters::Transport& transport) {
    if (transport.failure) return failure(*transport.failure);
    if (!transport.state) return tr("No answer yet");
    return transport.state->empty() ? tr("Unknown") : q(*transport.state);
}

QString EngineText::counters(const StreamCounters& counters) {
    const QString request = counters.lastRequest
                                ? tr("%1 from %2").arg(q(counters.lastRequest->method), q(counters.lastRequest->peer))
                                : QString("—");
    QStringList lines;
    // QString::number writes plain digits whatever the default locale is, so the counters look the
    // same in German and English; only the rate follows the language.
    lines
        << tr("Tap: %1 Hz, %2 PCM frames").arg(QString::number(counters.sampleRate), QString::number(counters.captured))
        << tr("Dropped: %1 PCM frames").arg(QString::number(counters.dropped))
        << tr("Produced: %1 bytes of audio").arg(QString::number(counters.encoded))
        << tr("HTTP: %n active fetch(es), %1 GET/HEAD", nullptr, static_cast<int>(counters.listeners))
               .arg(QString::number(counters.requests));
    for (const auto& stream : counters.streams) {
        // count() gives a bare number and the text calls it ms, so both durations have to be held
        // in milliseconds; another unit would still compile but be misreported.
        lines << tr("Fetch %1: %2 ms behind, %3 ms skipped")
                     .arg(q(stream.peer), QString::number(stream.backlog.count()),
                          QString::number(stream.skipped.count()));
    }
    lines << tr("Handed to TCP: %1 bytes · %2").arg(QString::number(counters.sentBytes), rate(counters.rate))
          << tr("Slow fetches cut off: %1").arg(QString::number(counters.slowDisconnects))
          << tr("Last request: %1").arg(request) << tr("Sonos transport: %1").arg(transport(counters.transport));
    return lines.join('\n');
}

// `cause` is empty when the note has no failure, which would leave previousSession, cleanUp and
// stopFailed with only their prefix. fetchRequested treats the failure as optional, and the last
// three kinds ignore it.
QString EngineText::note(const ReportNote& note) {
    const QString cause = note.failure ? failure(*note.failure) : QString();
    switch (note.kind) {
        case ReportNote::Kind::failure:
            return cause;
        case ReportNote::Kind::previousSession:
            return tr("Previous Sonos session: %1").arg(cause);
        case ReportNote::Kind::cleanUp:
            return tr("Cleaning up on Sonos: %1").arg(cause);
        case ReportNote::Kind::stopFailed:
            return tr("Sonos stop: %1").arg(cause);
        case ReportNote::Kind::fetchRequested: {
            // Attempt 2 of 3 with a connectionRefused system failure gives "Fetch requested again
            // (attempt 2 of 3): Connection refused." Without a failure the colon is left out as
            // well.
            const QString attempt = tr("Fetch requested again (attempt %1 of %2)")
                                        .arg(QString::number(note.attempt), QString::number(note.attempts));
            return note.failure ? QString("%1: %2").arg(attempt, cause) : attempt;
        }
        case ReportNote::Kind::playSystemAudio:
            return tr("Start sound on the computer and check the default output.");
        case ReportNote::Kind::checkFetch:
            return tr("Check Sonos → computer on TCP %1 and the group's state.").arg(QString::number(note.port));
        case ReportNote::Kind::probeForRoute:
            return tr("Check Sonos to see the coordinator and the route.");
    }
    return {};
}

// The parts are optional and independent but come in a fixed order. A part that is not set adds no
// blank line, and a report with nothing in it gives an empty string. An entry of `lines` may
// itself span several lines, as those from route and counters do.
QString EngineText::report(const DiagnosticsReport& report) {
    QStringList lines;
    if (report.route) lines << route(*report.route);
    if (report.mode) lines << tr("Stream mode: %1").arg(formatLabel(*report.mode));
    if (report.ffmpeg) lines << tr("FFmpeg: %1").arg(q(*report.ffmpeg));
    if (report.stream) lines << counters(*report.stream);
    for (const auto& each : report.notes)
        lines << note(each);
    return lines.join('\n');
}

}  // namespace kelmora
