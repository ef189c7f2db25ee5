#pragma once

#include "protocol/Failure.hpp"
#include "server/StreamServer.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The counters of the whole pipeline as one monitor pass sees them, with the transfer rate
// since the previous pass and the speaker's transport state. A value; any thread.
struct StreamCounters {
    // The speaker's last answer about its transport: a state (empty when it named none) or the
    // failure of the question; neither before the first answer.
    struct Transport {
        std::optional<std::string> state{};
        std::optional<Failure> failure{};
        friend bool operator==(const Transport&, const Transport&) = default;
    };

    int sampleRate = 0;
    std::uint64_t captured = 0;
    std::uint64_t dropped = 0;
    std::uint64_t encoded = 0;
    std::int64_t requests = 0;
    std::int64_t listeners = 0;
    // Each listener's backlog and the audio skipped for it.
    std::vector<StreamServer::Stats::Listener> streams{};
    std::uint64_t sentBytes = 0;
    std::int64_t slowDisconnects = 0;
    std::optional<StreamServer::Request> lastRequest{};
    // Megabits per second; none for intervals under 0.1 s.
    std::optional<double> rate{};
    Transport transport{};

    friend bool operator==(const StreamCounters&, const StreamCounters&) = default;
};

// Megabits per second for `bytes` sent within `interval`; none for intervals under 0.1 s.
std::optional<double> transferRate(std::uint64_t bytes, std::chrono::duration<double> interval);

}  // namespace kelmora
