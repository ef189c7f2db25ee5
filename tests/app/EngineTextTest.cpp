// The words of the engine's values: the statuses, failures that carry arguments and causes, and
// the diagnostics report, exactly as the views show them.
#include "app/state/EngineText.hpp"
#include "tests/app/QtTestMain.hpp"

using namespace kelmora;

// Lets QTest keep a Failure in a data column, which addColumn<Failure>() and QFETCH(Failure, ...)
// below rely on. The macro specializes a Qt template, so it stands outside the class and any
// namespace, with the fully qualified name.
Q_DECLARE_METATYPE(kelmora::Failure)

class EngineTextTest : public QObject {
    Q_OBJECT

private slots:
    // Phase::connected has no row here because its text depends on the audio format;
    // connectedNamesTheFormat() checks it. A new phase with a fixed text needs a row of its own.
    void everyStatusHasItsText_data() {
        using Phase = BridgeStatus::Phase;
        // The phase travels as an int, so the enum needs no metatype declaration; the test casts
        // it back.
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("text");
        const std::pair<Phase, const char*> rows[] = {
            {Phase::ready, "Bereit"},
            {Phase::starting, "Stream wird gestartet …"},
            {Phase::releasingPrevious, "Sonos-Stream wird freigegeben …"},
            {Phase::waitingForFetch, "Warte auf Sonos-Streamabruf …"},
            {Phase::recovering, "Verbindung wird wiederhergestellt …"},
            {Phase::pausedAtSpeaker, "Am Lautsprecher angehalten"},
            {Phase::waitingForAudio, "Warte auf Systemaudio"},
            {Phase::noFetch, "Kein aktiver Streamabruf"},
            {Phase::encoderWaiting, "Encoder wartet auf verwertbares Audio"},
            {Phase::stopping, "Stream wird beendet …"},
            {Phase::stopped, "Stream beendet"},
            {Phase::stopPending, "Sonos-Stopp ausstehend"},
            {Phase::endedByWatchdog, "Stream wegen fehlender Übertragung beendet"},
            {Phase::endedAfterPause, "Stream nach 30 Minuten Pause beendet"},
            {Phase::otherSource, "Sonos spielt eine andere Quelle"},
            {Phase::encoderFailed, "Encoder ausgefallen"},
            {Phase::startFailed, "Start fehlgeschlagen"},
            {Phase::portInUse, "TCP-Port belegt"},
            {Phase::coordinatorFound, "Sonos-Koordinator gefunden"},
            {Phase::probeFailed, "Verbindungsprüfung fehlgeschlagen"},
        };
        // The expected text doubles as the row's name, so a failing row is reported by its
        // wording, and two phases with the same text would share a name. QString(text) decodes
        // UTF-8, which the umlauts and "…" need.
        for (const auto& [phase, text] : rows)
            QTest::newRow(text) << int(phase) << QString(text);
    }
    // Qt Test pairs this slot with its rows by name: it runs once for each row of the slot with
    // the same name plus "_data". Rename both together.
    void everyStatusHasItsText() {
        QFETCH(int, phase);
        QFETCH(QString, text);
        // Only the phase is set, so these texts have to come out right with the other status
        // fields at their defaults.
        QCOMPARE(EngineText::status({.phase = BridgeStatus::Phase(phase)}), text);
    }

    // The one phase whose text is chosen by a second field: with format flac it reads "FLAC 24 Bit
    // verbunden", with mp3 "MP3-Radio verbunden".
    void connectedNamesTheFormat() {
        const auto connected = [](AudioFormat format) {
            return EngineText::status({.phase = BridgeStatus::Phase::connected, .format = format});
        };
        QCOMPARE(connected(AudioFormat::wav), "WAV direkt verbunden");
        QCOMPARE(connected(AudioFormat::flac), "FLAC 24 Bit verbunden");
        QCOMPARE(connected(AudioFormat::mp3), "MP3-Radio verbunden");
    }

    // Each row sets just the arguments its kind puts into words. Host, code and detail mean
    // different things from kind to kind, so the expected text is what fixes their place.
    void failuresWordTheirArgumentsAndCauses_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("text");
        // Used as a cause only: its "Verbindung abgelehnt." ends the text of the first row.
        const Failure refused{.kind = ErrorKind::system, .reason = SystemReason::connectionRefused};
        // Used twice, on its own and as the cause of stillOpen, so the same words are checked in
        // both positions.
        const Failure fault{.kind = ErrorKind::soapFault,
                            .action = "Stop",
                            .host = "192.168.1.20",
                            .code = "701",
                            .detail = "Transition not available"};
        // Here the detail is the transport state, which the text shows in parentheses.
        const Failure stillOpen{.kind = ErrorKind::oldStreamStillOpen, .detail = "PLAYING"};
        // The host is given without a port and the text adds ":1400"; the cause follows after a
        // colon.
        QTest::newRow("unanswered")
            << Failure{.kind = ErrorKind::soapUnanswered, .action = "Play", .host = "192.168.1.20"}.withCause(refused)
            << "Play auf 192.168.1.20:1400: Verbindung abgelehnt.";
        QTest::newRow("fault") << fault << "Stop auf 192.168.1.20: Sonos-Fehler 701 Transition not available";
        // With no detail the text keeps the space after the code. The comparison is exact, so
        // trimming it would fail this row.
        QTest::newRow("fault without description")
            << Failure{.kind = ErrorKind::soapFault, .action = "Play", .host = "10.0.0.2", .code = "402"}
            << "Play auf 10.0.0.2: Sonos-Fehler 402 ";
        // In this kind the code is an HTTP status, whereas in soapFault it is the number of the
        // Sonos error.
        QTest::newRow("invalid reply") << Failure{.kind = ErrorKind::soapInvalidReply,
                                                  .action = "Play",
                                                  .host = "10.0.0.2",
                                                  .code = "500"}
                                       << "Play auf 10.0.0.2: HTTP 500 oder ungültiges SOAP-XML.";
        // This cause follows as a sentence of its own after the full stop, not after a colon as in
        // the "unanswered" row.
        QTest::newRow("still open after a refusal")
            << stillOpen.withCause(fault)
            << "Sonos hält den alten Stream noch geöffnet (PLAYING). Stop auf 192.168.1.20: Sonos-Fehler 701 "
               "Transition not available";
        // An empty detail must not leave empty parentheses; "Unbekannt" takes its place.
        QTest::newRow("still open in an unknown state") << Failure{.kind = ErrorKind::oldStreamStillOpen}
                                                        << "Sonos hält den alten Stream noch geöffnet (Unbekannt).";
        // The code appears twice, in the sentence and in the lsof command, so both places must be
        // filled from the one argument. The line break belongs to the text.
        QTest::newRow("port in use")
            << Failure{.kind = ErrorKind::portInUse, .host = "127.0.0.1", .code = "8765"}
            << "TCP-Port 8765 auf 127.0.0.1 ist bereits belegt. Beende eine eventuell noch laufende ältere Kelmora "
               "oder prüfe den Prozess im Terminal mit: lsof -nP -iTCP:8765 -sTCP:LISTEN\nWenn du den Port in den "
               "Einstellungen änderst, muss Sonos den neuen Port erreichen können.";
        // Here the host already carries its port and is shown as given, with nothing appended.
        QTest::newRow("listener") << Failure{.kind = ErrorKind::listenerFailed, .host = "127.0.0.1:8765"}.withCause(
                                         {.kind = ErrorKind::system, .reason = SystemReason::tooManyOpenFiles})
                                  << "HTTP-Listener 127.0.0.1:8765: Zu viele offene Dateien.";
        QTest::newRow("no coordinator")
            << Failure{.kind = ErrorKind::noReachableCoordinator, .host = "192.168.1.21"}
            << "Kein erreichbarer Gruppenkoordinator in der Topologie für 192.168.1.21. Bei einem Stereopaar auch die "
               "andere IP probieren.";
        QTest::newRow("capture step") << Failure{.kind = ErrorKind::captureStartFailed, .code = "-5"}
                                      << "Audioaufnahme starten fehlgeschlagen (Fehler -5). Prüfe, ob PulseAudio oder "
                                         "PipeWire läuft.";
        // The format picks the opening words, the same "FLAC 24 Bit" that the connected status and
        // the report use.
        QTest::newRow("rate") << Failure{.kind = ErrorKind::unsupportedSampleRate, .format = AudioFormat::flac}
                              << "FLAC 24 Bit erwartet 44,1 oder 48 kHz. Wähle eine passende PC-Ausgaberate oder "
                                 "MP3-Radio.";
        // Without a detail the sentence ends in a general phrase instead of stopping at the colon.
        QTest::newRow("libFLAC without the loader's words")
            << Failure{.kind = ErrorKind::flacNotLoaded}
            << "libFLAC konnte nicht geladen werden: Unbekannter Ladefehler";
        QTest::newRow("ffmpeg's own words")
            << Failure{.kind = ErrorKind::ffmpegSaid, .detail = "Unknown encoder"} << "Unknown encoder";
        QTest::newRow("ffmpeg ended") << Failure{.kind = ErrorKind::ffmpegEnded, .code = "9"}
                                      << "FFmpeg beendet (Status 9).";
        // A system failure without a reason is worded by its detail alone. With a reason, as in
        // the next row, the reason picks the sentence and the detail "PUT" is only an argument in
        // it.
        QTest::newRow("library's text") << Failure{.kind = ErrorKind::system, .detail = "SSL connect error"}
                                        << "SSL connect error";
        QTest::newRow("method") << Failure{.kind = ErrorKind::system,
                                           .detail = "PUT",
                                           .reason = SystemReason::unsupportedMethod}
                                << "Nicht unterstützte HTTP-Methode PUT.";
        // For an unknown kind the detail is the whole text if there is one; the next row checks
        // the fallback without it.
        QTest::newRow("foreign exception") << Failure{.kind = ErrorKind::unknown, .detail = "bad_alloc"} << "bad_alloc";
        QTest::newRow("nothing known") << Failure{.kind = ErrorKind::unknown} << "Unbekannter Fehler.";
        // Arguments that look like placeholders must come out unchanged. With chained
        // QString::arg() calls, a host "%2" put in first would be replaced by a later argument;
        // the values have to be filled in together.
        QTest::newRow("arguments are not patterns")
            << Failure{.kind = ErrorKind::soapFault, .action = "Play", .host = "%2", .code = "%1", .detail = "%3"}
            << "Play auf %2: Sonos-Fehler %1 %3";
    }
    void failuresWordTheirArgumentsAndCauses() {
        QFETCH(Failure, failure);
        QFETCH(QString, text);
        QCOMPARE(EngineText::failure(failure), text);
    }

    // Compares one full report, then takes values away from the same counters to check what stands
    // in for them.
    void aStreamReportHasTheRouteTheCountersAndTheNotes() {
        // sentBytes is above 4294967295, so a 32-bit conversion on the way to the text would show.
        // The large counts are expected without thousands separators.
        StreamCounters counters{
            .sampleRate = 48000,
            .captured = 1234567,
            .dropped = 0,
            .encoded = 98765432,
            .requests = 2,
            .listeners = 1,
            .streams = {{"192.168.1.20:51234", std::chrono::milliseconds(120), std::chrono::milliseconds(1340)}},
            .sentBytes = 12345678901,
            .slowDisconnects = 3,
            .lastRequest = StreamServer::Request{"GET", "192.168.1.20:51234"},
            .rate = 1.41,
            .transport = {.state = "PLAYING"}};
        // RouteReport is filled by position: room, coordinator, group addresses, PC address, port.
        // The first note has no failure and ends after its attempts; the second has one, which
        // follows after a colon.
        DiagnosticsReport report{
            .route = RouteReport{"Wohnzimmer", "192.168.1.20", {"192.168.1.20", "192.168.1.21"}, "192.168.1.5", 8765},
            .mode = AudioFormat::flac,
            .stream = counters,
            .notes = {{.kind = ReportNote::Kind::fetchRequested, .attempt = 1, .attempts = 3},
                      {.kind = ReportNote::Kind::fetchRequested,
                       .failure = Failure{.kind = ErrorKind::soapFault,
                                          .action = "Play",
                                          .host = "192.168.1.20",
                                          .code = "701",
                                          .detail = "Transition not available"},
                       .attempt = 2,
                       .attempts = 3},
                      {.kind = ReportNote::Kind::checkFetch, .port = 8765}}};
        // The whole text is compared, so the order of the lines counts, as does the lack of a line
        // break at the end.
        QCOMPARE(EngineText::report(report),
                 "Sonos-Raum: Wohnzimmer\n"
                 "Koordinator: 192.168.1.20:1400\n"
                 "Adressen der Gruppe: 192.168.1.20, 192.168.1.21\n"
                 "PC-Stream: 192.168.1.5:8765/TCP\n"
                 "Streammodus: FLAC 24 Bit\n"
                 "Tap: 48000 Hz, 1234567 PCM-Frames\n"
                 "Verworfen: 0 PCM-Frames\n"
                 "Erzeugt: 98765432 Bytes Audio\n"
                 "HTTP: 1 aktive Abrufe, 2 GET/HEAD\n"
                 "Abruf 192.168.1.20:51234: 120 ms Rückstand, 1340 ms übersprungen\n"
                 "An TCP übergeben: 12345678901 Bytes · 1,41 Mbit/s\n"
                 "Langsame Abrufe getrennt: 3\n"
                 "Letzte Anfrage: GET von 192.168.1.20:51234\n"
                 "Sonos-Transport: PLAYING\n"
                 "Abruf neu angefordert (Versuch 1 von 3)\n"
                 "Abruf neu angefordert (Versuch 2 von 3): Play auf 192.168.1.20: Sonos-Fehler 701 Transition not "
                 "available\n"
                 "Prüfe Sonos → PC auf TCP 8765 und den Gruppenzustand.");

        // A missing request or rate becomes a dash, and a transport without a state reads "Noch
        // keine Rückmeldung".
        counters.lastRequest.reset();
        counters.rate.reset();
        counters.transport = {};
        QVERIFY(EngineText::report({.stream = counters})
                    .endsWith("Bytes · —\nLangsame Abrufe getrennt: 3\n"
                              "Letzte Anfrage: —\n"
                              "Sonos-Transport: Noch keine Rückmeldung"));
        // An empty state is not the same as none: the speaker's state then reads "Unbekannt".
        counters.transport = {.state = ""};
        QVERIFY(EngineText::report({.stream = counters}).endsWith("\nSonos-Transport: Unbekannt"));
    }

    void reportsOfChecksAndFailedStarts() {
        // Without a port the PC line ends after the address, with no "/TCP". An empty group still
        // gets its line, with the space after the colon.
        const RouteReport route{"10.0.0.2", "10.0.0.2", {}, "10.0.0.3", std::nullopt};
        // Mode and stream are not set, so their lines are left out rather than shown empty.
        QCOMPARE(EngineText::report({.route = route, .ffmpeg = "/usr/bin/ffmpeg"}),
                 "Sonos-Raum: 10.0.0.2\nKoordinator: 10.0.0.2:1400\nAdressen der Gruppe: \nPC-Stream: 10.0.0.3\n"
                 "FFmpeg: /usr/bin/ffmpeg");
        QCOMPARE(EngineText::report({.notes = {{.kind = ReportNote::Kind::probeForRoute}}}),
                 "Sonos prüfen, um den Koordinator und die Route zu sehen.");
        // The same failure goes into three kinds of note, so only the words in front of it differ.
        const Failure stillOpen{.kind = ErrorKind::oldStreamStillOpen, .detail = "PLAYING"};
        // Kind::failure adds no words in front: the failure's own text is the line.
        // playSystemAudio needs no failure.
        QCOMPARE(EngineText::report({.notes = {{.kind = ReportNote::Kind::previousSession, .failure = stillOpen},
                                               {.kind = ReportNote::Kind::cleanUp, .failure = stillOpen},
                                               {.kind = ReportNote::Kind::stopFailed, .failure = stillOpen},
                                               {.kind = ReportNote::Kind::playSystemAudio},
                                               {.kind = ReportNote::Kind::failure,
                                                .failure = Failure{.kind = ErrorKind::invalidPort}}}}),
                 "Vorherige Sonos-Sitzung: Sonos hält den alten Stream noch geöffnet (PLAYING).\n"
                 "Aufräumen auf Sonos: Sonos hält den alten Stream noch geöffnet (PLAYING).\n"
                 "Sonos-Stopp: Sonos hält den alten Stream noch geöffnet (PLAYING).\n"
                 "Ton am PC starten und die Standardausgabe prüfen.\n"
                 "HTTP-Port: 1024 bis 65535 eingeben.");
    }

    void ratesHaveTwoDecimalsWithAComma() {
        QCOMPARE(EngineText::rate(1.4112), "1,41 Mbit/s");
        QCOMPARE(EngineText::rate(0.0), "0,00 Mbit/s");
        // German number formatting would group this as 10.000,00; the expected text has no
        // separator.
        QCOMPARE(EngineText::rate(10000.0), "10000,00 Mbit/s");
        QCOMPARE(EngineText::rate(std::nullopt), "—");
    }
};

// No slot above installs a language, yet they expect German, so it must be in force before they
// run. The .moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file
// needs its moc code there.
KELMORA_QT_TEST_MAIN(EngineTextTest)
#include "EngineTextTest.moc"
