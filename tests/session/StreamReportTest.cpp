/*
 * Pins the exact text of the stream report and of the transfer rate shown in it. The report test
 * compares one complete text and then only the lines that change with a second sample, while the
 * rate test runs a table of byte counts and intervals. Both expect German labels or number format,
 * so a change of wording must be made here too.
 */
#include "session/StreamReport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(StreamReport, ThirteenLinesWithPlainNumbers) {
    const SonosRoom room{"192.168.1.20", "Wohnzimmer", {"192.168.1.20", "192.168.1.21"}};
    StreamSample sample;
    sample.captured = 1234567;
    sample.dropped = 0;
    sample.encoded = 98765432;
    sample.requests = 2;
    sample.listeners = 1;
    // Larger than 4294967295, so a counter cut to 32 bits on the way to the text would fail here.
    sample.sentBytes = 12345678901;
    sample.slowDisconnects = 3;
    // lastRequest is still unset, which must show as a dash. The last line has no line break after
    // it.
    EXPECT_EQ(streamReport(room, "192.168.1.5", 8765, AudioFormat::flac, 48000, sample, "1,41 Mbit/s",
                           "Noch keine Rückmeldung"),
              "Sonos-Raum: Wohnzimmer\n"
              "Koordinator: 192.168.1.20:1400\n"
              "Adressen der Gruppe: 192.168.1.20, 192.168.1.21\n"
              "PC-Stream: 192.168.1.5:8765/TCP\n"
              "Streammodus: FLAC 24 Bit\n"
              "Tap: 48000 Hz, 1234567 PCM-Frames\n"
              "Verworfen: 0 PCM-Frames\n"
              "Erzeugt: 98765432 Bytes Audio\n"
              "HTTP: 1 aktive Abrufe, 2 GET/HEAD\n"
              "An TCP übergeben: 12345678901 Bytes · 1,41 Mbit/s\n"
              "Langsame Abrufe getrennt: 3\n"
              "Letzte Anfrage: —\n"
              "Sonos-Transport: Noch keine Rückmeldung");
    sample.lastRequest = "GET /abc/live.flac von 192.168.1.20";
    const auto report = streamReport(room, "192.168.1.5", 8765, AudioFormat::wav, 44100, sample, "—", "PLAYING");
    // The leading line break in the pattern proves that the label starts a line.
    EXPECT_NE(report.find("\nLetzte Anfrage: GET /abc/live.flac von 192.168.1.20\nSonos-Transport: PLAYING"),
              std::string::npos);
    EXPECT_NE(report.find("\nStreammodus: WAV direkt\nTap: 44100 Hz, "), std::string::npos);
}

TEST(StreamReport, RateHasTwoDecimalsWithACommaAndADashForShortIntervals) {
    struct Case {
        std::uint64_t bytes;
        std::chrono::duration<double> interval;
        const char* text;
    };
    // 176400 bytes are 1411200 bits, so one second gives 1,41. 100 ms still yields a rate and 99
    // ms a dash; the zero interval also checks that nothing is divided by zero.
    for (const Case& c :
         {Case{176400, 1s, "1,41 Mbit/s"}, Case{0, 1s, "0,00 Mbit/s"}, Case{125000, 100ms, "10,00 Mbit/s"},
          Case{1'250'000'000, 1s, "10000,00 Mbit/s"}, Case{176400, 99ms, "—"}, Case{0, 0s, "—"}}) {
        EXPECT_EQ(transferRate(c.bytes, c.interval), c.text) << c.bytes << " in " << c.interval.count() << " s";
    }
}

}  // namespace
}  // namespace kelmora
