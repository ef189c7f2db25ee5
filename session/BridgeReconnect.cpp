#include "session/Bridge.hpp"

#include "dispatch/Perform.hpp"
#include "session/BridgeMonitorState.hpp"

#include <algorithm>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

// As long as a stream goes on without its sound server: the watchdog's time.
constexpr auto serverAbsence = 30s;

// The pause after the n-th failed attempt: 1, 2, 4, 4 … seconds.
std::chrono::seconds pauseAfter(int attempts) {
    return std::chrono::seconds(1 << std::min(attempts - 1, 2));
}

}  // namespace

// The sound server dropped the recording: the capture keeps the stream up with silence and is
// made anew, at once and then after a growing pause, redirect and all. A server that is not back
// within the watchdog's time ends the stream. True when the stream ended (or was stopped
// meanwhile).
Task<bool> Bridge::recordAgainAfterLoss(MonitorState& state) {
    using Phase = BridgeStatus::Phase;
    auto capture = playback_->capture;
    if (!state.serverLostAt) {
        if (capture->lost() == 0) co_return false;
        state.serverLostAt = executor_.now();
        state.reconnectAttempts = 0;
        state.nextReconnect = executor_.now();
        state.reconnectFailure.reset();
    }
    if (executor_.now() - *state.serverLostAt > serverAbsence) {
        co_await endStreamFromMonitor(Phase::endedSoundServerGone, state.reconnectFailure);
        co_return true;
    }
    if (executor_.now() < state.nextReconnect) {
        setStatus(Phase::soundServerGone);
        co_return false;
    }
    setStatus(Phase::reconnecting, std::nullopt, ++state.reconnectAttempts);
    std::exception_ptr failure;
    try {
        auto again = [capture] { capture->reconnect(); };
        co_await perform(captureQueue_, std::move(again));
    } catch (const Cancelled&) {
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!playback_ || playback_->capture != capture) co_return true;
    if (!failure) {
        state.serverLostAt.reset();
        co_return false;
    }
    state.reconnectFailure = Failure::of(failure);
    state.nextReconnect = executor_.now() + pauseAfter(state.reconnectAttempts);
    setStatus(Phase::soundServerGone);
    co_return false;
}

}  // namespace kelmora
