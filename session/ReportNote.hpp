#pragma once

#include "protocol/Failure.hpp"

#include <cstdint>
#include <optional>

namespace kelmora {

// One line of the diagnostics below the route and the counters, in the order they happened: a
// failure (alone or saying what it happened to), a recovery attempt, a hint. A value; any thread.
struct ReportNote {
    enum class Kind {
        failure,          // `failure`
        previousSession,  // releasing the stream left on the speaker failed (`failure`)
        cleanUp,          // releasing the speaker after a failed start failed (`failure`)
        stopFailed,       // `failure`
        fetchRequested,   // recovery attempt `attempt` of `attempts`, with its `failure` if any
        playSystemAudio,  // nothing is captured
        checkFetch,       // no listener on `port`
        probeForRoute,    // the hint of a controller that has not checked anything yet
    };

    Kind kind = Kind::failure;
    std::optional<Failure> failure{};
    int attempt = 0;
    int attempts = 0;
    std::uint16_t port = 0;

    friend bool operator==(const ReportNote&, const ReportNote&) = default;
};

}  // namespace kelmora
