#pragma once

#include "session/Bridge.hpp"
#include "session/FetchRecovery.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// What the monitor remembers between passes; times on the executor's monotonic clock, so that a
// step of the wall clock neither ends a healthy stream nor holds off the watchdog.
struct Bridge::MonitorState {
    using Time = MainExecutor::TimePoint;
    MonitorState(Time now, std::string uri)
        : startedAt(now), nextTransportCheck(now), lastProgress(now), lastRateSample(now), recovery(std::move(uri)) {}
    Time startedAt;
    Time nextTransportCheck;
    Time lastProgress;
    Time lastRateSample;
    std::uint64_t lastSent = 0;
    StreamCounters::Transport transport;
    FetchRecovery recovery;
    // While the sound server is gone: since when, the attempts made to record anew, when the
    // next one is due and why the last one failed.
    std::optional<Time> serverLostAt;
    int reconnectAttempts = 0;
    Time nextReconnect{};
    std::optional<Failure> reconnectFailure;
    std::vector<ReportNote> attemptNotes;  // of the latest episode with attempts
};

}  // namespace kelmora
