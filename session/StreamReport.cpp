/*
 * Turns stream counters into German display text. transferRate() formats a byte count over an
 * interval, and streamReport() takes that finished text as rate and appends the counters to the
 * lines from routeInfo().
 */
#include "session/StreamReport.hpp"

#include "session/RouteProbe.hpp"

#include <charconv>

namespace kelmora {

std::string transferRate(std::uint64_t bytes, std::chrono::duration<double> interval) {
    // Also keeps zero and negative intervals away from the division below.
    if (interval.count() < 0.1) return "—";
    // 176400 bytes in 1 s are 1411200 bits, or 1.4112, shown as "1,41 Mbit/s".
    const double megabits = static_cast<double>(bytes) * 8.0 / interval.count() / 1'000'000.0;
    // to_chars ignores the process locale (which Qt sets from the environment).
    char text[64];
    // Even the largest byte count over 0.1 s needs only 16 digits before the point, so 64
    // characters suffice and the error code is not needed.
    const auto end = std::to_chars(text, text + sizeof text, megabits, std::chars_format::fixed, 2).ptr;
    std::string result(text, end);
    if (auto point = result.find('.'); point != std::string::npos) result[point] = ',';
    return result + " Mbit/s";
}

std::string streamReport(const SonosRoom& room, const std::string& source, std::uint16_t port, AudioFormat format,
                         int sampleRate, const StreamSample& sample, const std::string& rate,
                         const std::string& transport) {
    using std::to_string;
    return routeInfo(room, source, port) + "\nStreammodus: " + format.label() + "\nTap: " + to_string(sampleRate) +
           " Hz, " + to_string(sample.captured) + " PCM-Frames\nVerworfen: " + to_string(sample.dropped) +
           " PCM-Frames\nErzeugt: " + to_string(sample.encoded) + " Bytes Audio\nHTTP: " + to_string(sample.listeners) +
           " aktive Abrufe, " + to_string(sample.requests) +
           " GET/HEAD\nAn TCP übergeben: " + to_string(sample.sentBytes) + " Bytes · " + rate +
           "\nLangsame Abrufe getrennt: " + to_string(sample.slowDisconnects) +
           "\nLetzte Anfrage: " + sample.lastRequest.value_or("—") + "\nSonos-Transport: " + transport;
}

}  // namespace kelmora
