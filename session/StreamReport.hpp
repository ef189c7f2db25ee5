#pragma once

#include "protocol/AudioFormat.hpp"
#include "protocol/SonosRoom.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// Text building only, callable from any thread; the monitor uses it on the main thread.

// The counters of the whole pipeline as one monitor pass sees them.
struct StreamSample {
    std::uint64_t captured = 0;
    std::uint64_t dropped = 0;
    std::uint64_t encoded = 0;
    std::int64_t requests = 0;
    std::int64_t listeners = 0;
    std::uint64_t sentBytes = 0;
    std::int64_t slowDisconnects = 0;
    std::optional<std::string> lastRequest;
};

// "1,41 Mbit/s" for the bytes sent within the interval, "—" for intervals under 0.1 s. The
// decimal comma is written here rather than by switching the process locale.
std::string transferRate(std::uint64_t bytes, std::chrono::duration<double> interval);

// The diagnostics report of a running stream: the route lines and nine counter lines.
std::string streamReport(const SonosRoom& room, const std::string& source, std::uint16_t port, AudioFormat format,
                         int sampleRate, const StreamSample& sample, const std::string& rate,
                         const std::string& transport);

}  // namespace kelmora
