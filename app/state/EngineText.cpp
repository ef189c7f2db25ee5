#include "app/state/EngineText.hpp"

#include <QStringList>

#include <charconv>

namespace kelmora {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QString EngineText::status(const BridgeStatus& status) {
    using Phase = BridgeStatus::Phase;
    switch (status.phase) {
        case Phase::ready:
            return "Bereit";
        case Phase::starting:
            return "Stream wird gestartet …";
        case Phase::releasingPrevious:
            return "Sonos-Stream wird freigegeben …";
        case Phase::waitingForFetch:
            return "Warte auf Sonos-Streamabruf …";
        case Phase::connected:
            return QString("%1 verbunden").arg(formatLabel(status.format.value_or(AudioFormat::wav)));
        case Phase::recovering:
            return "Verbindung wird wiederhergestellt …";
        case Phase::waitingForAudio:
            return "Warte auf Systemaudio";
        case Phase::noFetch:
            return "Kein aktiver Streamabruf";
        case Phase::encoderWaiting:
            return "Encoder wartet auf verwertbares Audio";
        case Phase::stopping:
            return "Stream wird beendet …";
        case Phase::stopped:
            return "Stream beendet";
        case Phase::stopPending:
            return "Sonos-Stopp ausstehend";
        case Phase::endedByWatchdog:
            return "Stream wegen fehlender Übertragung beendet";
        case Phase::otherSource:
            return "Sonos spielt eine andere Quelle";
        case Phase::encoderFailed:
            return "Encoder ausgefallen";
        case Phase::startFailed:
            return "Start fehlgeschlagen";
        case Phase::portInUse:
            return "TCP-Port belegt";
        case Phase::coordinatorFound:
            return "Sonos-Koordinator gefunden";
        case Phase::probeFailed:
            return "Verbindungsprüfung fehlgeschlagen";
    }
    return {};
}

QString EngineText::formatLabel(AudioFormat format) {
    switch (format.value()) {
        case AudioFormat::wav:
            return "WAV direkt";
        case AudioFormat::flac:
            return "FLAC 24 Bit";
        case AudioFormat::mp3:
            return "MP3-Radio";
    }
    return {};
}

QString EngineText::volumeError(Bridge::VolumeError error) {
    switch (error) {
        case Bridge::VolumeError::readFailed:
            return "Lautstärke konnte nicht gelesen werden.";
        case Bridge::VolumeError::writeFailed:
            return "Lautstärke konnte nicht gesetzt werden.";
    }
    return {};
}

QString EngineText::failure(const Failure& failure) {
    const QString action = q(failure.action);
    const QString host = q(failure.host);
    const QString code = q(failure.code);
    const QString detail = q(failure.detail);
    const QString cause = failure.cause ? EngineText::failure(*failure.cause) : QString();
    switch (failure.kind) {
        case ErrorKind::system:
            return system(failure.reason, detail);
        case ErrorKind::cancelled:
            return "Vorgang abgebrochen.";
        case ErrorKind::unknown:
            return detail.isEmpty() ? QString("Unbekannter Fehler.") : detail;

        case ErrorKind::soapUnanswered:
            return QString("%1 auf %2:1400: %3").arg(action, host, cause);
        case ErrorKind::soapFault:
            return QString("%1 auf %2: Sonos-Fehler %3 %4").arg(action, host, code, detail);
        case ErrorKind::soapInvalidReply:
            return QString("%1 auf %2: HTTP %3 oder ungültiges SOAP-XML.").arg(action, host, code);
        case ErrorKind::invalidAddress:
            return "Eine gültige IPv4-Adresse eingeben.";
        case ErrorKind::invalidSpeakerAddress:
            return "Gib eine gültige Sonos-IPv4-Adresse ein.";
        case ErrorKind::invalidCoordinator:
            return "Ungültige Koordinator-IP.";
        case ErrorKind::invalidVolumeRequest:
            return "Ungültige Gruppenlautstärke oder Koordinator-IP.";
        case ErrorKind::invalidXmlReply:
            return "Ungültige XML-Antwort von Sonos.";
        case ErrorKind::noTopology:
            return "GetZoneGroupState lieferte keine Gruppentopologie.";
        case ErrorKind::invalidTopology:
            return "Sonos-Gruppentopologie ist ungültig.";
        case ErrorKind::noReachableCoordinator:
            return QString(
                       "Kein erreichbarer Gruppenkoordinator in der Topologie für %1. Bei einem Stereopaar auch "
                       "die andere IP probieren.")
                .arg(host);
        case ErrorKind::deviceDescriptionUnreadable:
            return "Sonos-Gerätebeschreibung konnte nicht gelesen werden.";
        case ErrorKind::noRoomName:
            return QString("Sonos meldet für %1 keinen Raumnamen.").arg(host);
        case ErrorKind::noCurrentSource:
            return "Sonos meldet keine aktuelle Wiedergabequelle.";
        case ErrorKind::oldStreamStillOpen: {
            const QString state = detail.isEmpty() ? QString("Unbekannt") : detail;
            const QString text = QString("Sonos hält den alten Stream noch geöffnet (%1).").arg(state);
            return failure.cause ? text + " " + cause : text;
        }
        case ErrorKind::invalidGroupVolume:
            return "Sonos meldet keine gültige Gruppenlautstärke.";

        case ErrorKind::flacNotInstalled:
            return "Für FLAC 24 Bit wird libFLAC benötigt. Installation: sudo apt install libflac12";
        case ErrorKind::flacNotLoaded:
            return QString("libFLAC konnte nicht geladen werden: %1")
                .arg(detail.isEmpty() ? QString("Unbekannter Ladefehler") : detail);
        case ErrorKind::flacSymbolMissing:
            return QString("libFLAC: Funktionssymbol %1 fehlt.").arg(detail);
        case ErrorKind::flacEncoderNotCreated:
            return "FLAC-Encoder konnte nicht angelegt werden.";
        case ErrorKind::flacEncoderNotStarted:
            return "FLAC-Encoder konnte nicht gestartet werden.";
        case ErrorKind::flacNoAudio:
            return "FLAC konnte keine Audiodaten erzeugen.";

        case ErrorKind::serverEnded:
            return "HTTP-Server beendet.";
        case ErrorKind::invalidListenerAddress:
            return QString("Ungültige Adresse für den HTTP-Listener: %1.").arg(host);
        case ErrorKind::listenerFailed:
            return QString("HTTP-Listener %1: %2").arg(host, cause);
        case ErrorKind::listenerAlreadyStarted:
            return "Der HTTP-Listener wurde bereits gestartet oder beendet.";
        case ErrorKind::serverNotReady:
            return "HTTP-Server wurde nicht rechtzeitig bereit.";
        case ErrorKind::listenerNotReadyForSession:
            return "Der HTTP-Listener ist für eine neue Sitzung nicht bereit.";
        case ErrorKind::portInUse:
            return QString(
                       "TCP-Port %1 auf %2 ist bereits belegt. Beende eine eventuell noch laufende ältere Kelmora "
                       "oder prüfe den Prozess im Terminal mit: lsof -nP -iTCP:%1 -sTCP:LISTEN\nWenn du den Port "
                       "in den Einstellungen änderst, muss Sonos den neuen Port erreichen können.")
                .arg(code, host);

        case ErrorKind::ffmpegNotInstalled:
            return "FFmpeg fehlt. Im Terminal installieren mit: sudo apt install ffmpeg";
        case ErrorKind::ffmpegMissingForMP3:
            return "FFmpeg fehlt für den MP3-Modus.";
        case ErrorKind::ffmpegPipeNotNonBlocking:
            return "FFmpeg-Pipe konnte nicht auf nichtblockierenden Betrieb gestellt werden.";
        case ErrorKind::ffmpegPipeSignalNotIgnored:
            return "FFmpeg-Pipe konnte nicht für sicheren Schreibzugriff konfiguriert werden.";
        case ErrorKind::ffmpegEnded:
            return QString("FFmpeg beendet (Status %1).").arg(code);
        case ErrorKind::ffmpegSaid:
            return detail;
        case ErrorKind::pcmNotHandedToFFmpeg:
            return "PCM konnte nicht an FFmpeg übergeben werden.";

        case ErrorKind::captureTapFailed:
            return captureStep("Soundserver-Aufnahme anlegen", failure);
        case ErrorKind::captureFormatFailed:
            return captureStep("Aufnahmeformat lesen", failure);
        case ErrorKind::captureDeviceFailed:
            return captureStep("Privates Audiogerät anlegen", failure);
        case ErrorKind::captureCallbackFailed:
            return captureStep("Audio-Callback registrieren", failure);
        case ErrorKind::captureStartFailed:
            return captureStep("Audioaufnahme starten", failure);
        case ErrorKind::unsupportedCaptureFormat:
            return "Der Soundserver liefert kein unterstütztes Stereo-Float32-Format.";
        case ErrorKind::unexpectedFrameFormat:
            return "Unerwartetes PCM-Frameformat.";
        case ErrorKind::audioBufferNotCreated:
            return "Audiopuffer konnte nicht angelegt werden.";
        case ErrorKind::audioCallbackMissing:
            return "Audio-Callback fehlt.";

        case ErrorKind::audioBufferMissing:
            return "Audiopuffer fehlt.";
        case ErrorKind::routeProbeNotCreated:
            return "UDP-Routenprobe konnte nicht angelegt werden.";
        case ErrorKind::noRoute:
            return QString("Keine IPv4-Route zu %1.").arg(host);
        case ErrorKind::localAddressUnknown:
            return "Lokale IPv4-Adresse konnte nicht ermittelt werden.";
        case ErrorKind::localAddressNotIPv4:
            return "Die PC-Adresse muss eine IPv4-Adresse sein.";
        case ErrorKind::invalidPort:
            return "HTTP-Port: 1024 bis 65535 eingeben.";
        case ErrorKind::unsupportedSampleRate:
            return QString("%1 erwartet 44,1 oder 48 kHz. Wähle eine passende PC-Ausgaberate oder MP3-Radio.")
                .arg(formatLabel(failure.format.value_or(AudioFormat::wav)));
        case ErrorKind::streamRunning:
            return "Beende zuerst den laufenden Stream.";

        case ErrorKind::addressAlreadySaved:
            return "Diese IP-Adresse ist bereits gespeichert.";
        case ErrorKind::speakersNotSaved:
            return "Die Lautsprecherliste konnte nicht gespeichert werden.";
        case ErrorKind::tooManySpeakers:
            return QString("Es können höchstens %1 Lautsprecher gespeichert werden.").arg(q(failure.code));
        case ErrorKind::speakerListTooLarge:
            return "Die Lautsprecherliste wäre zu groß. Wähle einen kürzeren Namen.";
        case ErrorKind::speakerNameTooLong:
            return QString("Der Name darf höchstens %1 Zeichen lang sein.").arg(q(failure.code));
    }
    return {};
}

QString EngineText::captureStep(const QString& step, const Failure& failure) {
    return QString("%1 fehlgeschlagen (Fehler %2). Prüfe, ob PulseAudio oder PipeWire läuft.")
        .arg(step, q(failure.code));
}

QString EngineText::system(SystemReason reason, const QString& libraryText) {
    switch (reason) {
        case SystemReason::noError:
            return "Kein Fehler.";
        case SystemReason::unsupportedProtocol:
            return "Nicht unterstütztes Protokoll.";
        case SystemReason::malformedURL:
            return "Ungültige URL.";
        case SystemReason::unresolvedHost:
            return "Der Hostname konnte nicht aufgelöst werden.";
        case SystemReason::connectFailed:
            return "Verbindung fehlgeschlagen.";
        case SystemReason::invalidReply:
            return "Ungültige Antwort vom Server.";
        case SystemReason::partialReply:
            return "Die Antwort wurde nicht vollständig übertragen.";
        case SystemReason::outOfMemory:
            return "Nicht genügend Arbeitsspeicher.";
        case SystemReason::requestTimedOut:
            return "Zeitüberschreitung der Anfrage.";
        case SystemReason::cancelled:
            return "Vorgang abgebrochen.";
        case SystemReason::closedWithoutReply:
            return "Der Server hat die Verbindung ohne Antwort geschlossen.";
        case SystemReason::sendFailed:
            return "Fehler beim Senden der Daten.";
        case SystemReason::receiveFailed:
            return "Fehler beim Empfangen der Daten.";
        case SystemReason::unknownEncoding:
            return "Unbekannte Kodierung der Antwort.";
        case SystemReason::replyTooLarge:
            return "Die Antwort ist zu groß.";
        case SystemReason::tooManyRedirects:
            return "Zu viele Weiterleitungen.";
        case SystemReason::connectionRefused:
            return "Verbindung abgelehnt.";
        case SystemReason::connectionTimedOut:
            return "Zeitüberschreitung der Verbindung.";
        case SystemReason::hostUnreachable:
            return "Host nicht erreichbar.";
        case SystemReason::hostDown:
            return "Host ist nicht aktiv.";
        case SystemReason::networkUnreachable:
            return "Netzwerk nicht erreichbar.";
        case SystemReason::networkDown:
            return "Netzwerk ist nicht aktiv.";
        case SystemReason::connectionReset:
            return "Verbindung vom Gegenüber zurückgesetzt.";
        case SystemReason::connectionAborted:
            return "Verbindung abgebrochen.";
        case SystemReason::notConnected:
            return "Keine Verbindung.";
        case SystemReason::brokenPipe:
            return "Die Verbindung wurde unterbrochen.";
        case SystemReason::addressInUse:
            return "Adresse wird bereits verwendet.";
        case SystemReason::addressNotAvailable:
            return "Die angeforderte Adresse ist nicht verfügbar.";
        case SystemReason::accessDenied:
            return "Zugriff verweigert.";
        case SystemReason::notPermitted:
            return "Vorgang nicht zulässig.";
        case SystemReason::noSuchFile:
            return "Datei oder Verzeichnis nicht gefunden.";
        case SystemReason::tooManyOpenFiles:
            return "Zu viele offene Dateien.";
        case SystemReason::tooManyOpenFilesInSystem:
            return "Zu viele offene Dateien im System.";
        case SystemReason::invalidArgument:
            return "Ungültiges Argument.";
        case SystemReason::temporarilyUnavailable:
            return "Ressource vorübergehend nicht verfügbar.";
        case SystemReason::interrupted:
            return "Unterbrochener Systemaufruf.";
        case SystemReason::badDescriptor:
            return "Ungültiger Dateideskriptor.";
        case SystemReason::cannotExecute:
            return "Programm kann nicht ausgeführt werden.";
        case SystemReason::invalidRequestHeader:
            return "Ungültige Kopfzeile in der Anfrage.";
        case SystemReason::unsupportedMethod:
            return QString("Nicht unterstützte HTTP-Methode %1.").arg(libraryText);
        case SystemReason::other:
            return libraryText;
    }
    return libraryText;
}

QString EngineText::rate(std::optional<double> megabitsPerSecond) {
    if (!megabitsPerSecond) return "—";
    // to_chars ignores the process locale; the decimal comma is written here.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, *megabitsPerSecond, std::chars_format::fixed, 2).ptr;
    QString number = QString::fromLatin1(text, static_cast<int>(end - text));
    number.replace('.', ',');
    return QString("%1 Mbit/s").arg(number);
}

QString EngineText::route(const RouteReport& route) {
    QStringList peers;
    for (const auto& peer : route.peers)
        peers.append(q(peer));
    QString address = q(route.address);
    if (route.port) address = QString("%1:%2/TCP").arg(address, QString::number(*route.port));
    return QString("Sonos-Raum: %1\nKoordinator: %2:1400\nAdressen der Gruppe: %3\nPC-Stream: %4")
        .arg(q(route.room), q(route.coordinator), peers.join(", "), address);
}

QString EngineText::transport(const StreamCounters::Transport& transport) {
    if (transport.failure) return failure(*transport.failure);
    if (!transport.state) return "Noch keine Rückmeldung";
    return transport.state->empty() ? QString("Unbekannt") : q(*transport.state);
}

QString EngineText::counters(const StreamCounters& counters) {
    const QString request =
        counters.lastRequest ? QString("%1 von %2").arg(q(counters.lastRequest->method), q(counters.lastRequest->peer))
                             : QString("—");
    QStringList lines;
    lines << QString("Tap: %1 Hz, %2 PCM-Frames")
                 .arg(QString::number(counters.sampleRate), QString::number(counters.captured))
          << QString("Verworfen: %1 PCM-Frames").arg(QString::number(counters.dropped))
          << QString("Erzeugt: %1 Bytes Audio").arg(QString::number(counters.encoded))
          << QString("HTTP: %1 aktive Abrufe, %2 GET/HEAD")
                 .arg(QString::number(counters.listeners), QString::number(counters.requests));
    for (const auto& stream : counters.streams) {
        lines << QString("Abruf %1: %2 ms Rückstand, %3 ms übersprungen")
                     .arg(q(stream.peer), QString::number(stream.backlog.count()),
                          QString::number(stream.skipped.count()));
    }
    lines << QString("An TCP übergeben: %1 Bytes · %2").arg(QString::number(counters.sentBytes), rate(counters.rate))
          << QString("Langsame Abrufe getrennt: %1").arg(QString::number(counters.slowDisconnects))
          << QString("Letzte Anfrage: %1").arg(request)
          << QString("Sonos-Transport: %1").arg(transport(counters.transport));
    return lines.join('\n');
}

QString EngineText::note(const ReportNote& note) {
    const QString cause = note.failure ? failure(*note.failure) : QString();
    switch (note.kind) {
        case ReportNote::Kind::failure:
            return cause;
        case ReportNote::Kind::previousSession:
            return QString("Vorherige Sonos-Sitzung: %1").arg(cause);
        case ReportNote::Kind::cleanUp:
            return QString("Aufräumen auf Sonos: %1").arg(cause);
        case ReportNote::Kind::stopFailed:
            return QString("Sonos-Stopp: %1").arg(cause);
        case ReportNote::Kind::fetchRequested: {
            const QString attempt = QString("Abruf neu angefordert (Versuch %1 von %2)")
                                        .arg(QString::number(note.attempt), QString::number(note.attempts));
            return note.failure ? QString("%1: %2").arg(attempt, cause) : attempt;
        }
        case ReportNote::Kind::playSystemAudio:
            return "Ton am PC starten und die Standardausgabe prüfen.";
        case ReportNote::Kind::checkFetch:
            return QString("Prüfe Sonos → PC auf TCP %1 und den Gruppenzustand.").arg(QString::number(note.port));
        case ReportNote::Kind::probeForRoute:
            return "Sonos prüfen, um den Koordinator und die Route zu sehen.";
    }
    return {};
}

QString EngineText::report(const DiagnosticsReport& report) {
    QStringList lines;
    if (report.route) lines << route(*report.route);
    if (report.mode) lines << QString("Streammodus: %1").arg(formatLabel(*report.mode));
    if (report.ffmpeg) lines << QString("FFmpeg: %1").arg(q(*report.ffmpeg));
    if (report.stream) lines << counters(*report.stream);
    for (const auto& each : report.notes)
        lines << note(each);
    return lines.join('\n');
}

}  // namespace kelmora
