#pragma once

#include "session/Bridge.hpp"
#include "session/FetchRecovery.hpp"

#include <cstdint>

namespace kelmora {

// What the monitor remembers between passes; times on the executor's monotonic clock, so that a
// step of the wall clock neither ends a healthy stream nor holds off the watchdog.
struct Bridge::MonitorState {
    using Time = MainExecutor::TimePoint;
    explicit MonitorState(Time now) : startedAt(now), nextTransportCheck(now), lastProgress(now), lastRateSample(now) {}
    Time startedAt;
    Time nextTransportCheck;
    Time lastProgress;
    Time lastRateSample;
    std::uint64_t lastSent = 0;
    StreamCounters::Transport transport;
    FetchRecovery recovery;
};

}  // namespace kelmora
