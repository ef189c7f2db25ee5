#include "session/Bridge.hpp"

#include "runtime/Sleep.hpp"
#include "session/BridgeMonitorState.hpp"
#include "session/RouteProbe.hpp"

#include <algorithm>

namespace kelmora {

using namespace std::chrono_literals;

// The first pass runs inside spawn(); when it has already ended the stream, there is no job
// left to keep.
void Bridge::startMonitor() {
    Job job = spawn(executor_, runMonitor(weak_from_this()));
    if (!job.isDone()) monitor_ = job;
}

// Holds the controller only during a pass, never across the one-second sleep.
Task<void> Bridge::runMonitor(std::weak_ptr<Bridge> weak) {
    std::optional<MonitorState> state;
    for (;;) {
        auto job = co_await currentJob();
        if (job->cancelled) co_return;
        auto bridge = weak.lock();
        if (!bridge || !bridge->playback_ || !bridge->playback_->capture->ring()) co_return;
        if (!state) state.emplace(bridge->executor_.now(), bridge->playback_->uri);
        if (co_await bridge->monitorPass(*state)) co_return;
        bridge.reset();
        try {
            co_await sleepFor(1s);
        } catch (const Cancelled&) {
            // Seen at the top of the next pass.
        }
    }
}

Task<bool> Bridge::monitorPass(MonitorState& state) {
    // Copies: stop() may end the playback while this pass waits for the speaker.
    const Playback& playback = *playback_;
    const SonosRoom room = playback.room;

    const auto server = playback.server->snapshot();
    const auto encoder = playback.encoder->snapshot();
    StreamCounters counters;
    counters.sampleRate = playback.capture->sampleRate();
    counters.captured = playback.capture->captured();
    counters.dropped = playback.capture->dropped();
    counters.encoded = encoder.encoded;
    counters.requests = server.requests;
    counters.listeners = server.listeners;
    counters.streams = server.streams;
    counters.sentBytes = server.sentBytes;
    counters.slowDisconnects = server.slowDisconnects;
    counters.lastRequest = server.lastRequest;
    counters.transport = state.transport;

    const auto now = executor_.now();
    const std::chrono::duration<double> elapsed = now - state.startedAt;
    const bool transportDue = now >= state.nextTransportCheck;
    const auto sentSince = counters.sentBytes >= state.lastSent ? counters.sentBytes - state.lastSent : 0;
    counters.rate = transferRate(sentSince, now - state.lastRateSample);
    if (counters.sentBytes != state.lastSent) state.lastProgress = now;
    state.lastRateSample = now;
    state.lastSent = counters.sentBytes;
    // What got through: the audio the kernel took that the listeners have acknowledged.
    const auto delivered = server.sentBytes - std::min(server.unacknowledgedBytes, server.sentBytes);
    state.recovery.sample({.listeners = server.listeners,
                           .delivered = delivered,
                           .fetchesClosed = server.fetchesClosed,
                           .fetchesFailed = server.fetchesFailed,
                           .fetchesCut = server.slowDisconnects},
                          now);

    auto notes = state.attemptNotes;
    if (state.serverLostAt && state.reconnectFailure) {
        notes.push_back({.kind = ReportNote::Kind::failure, .failure = state.reconnectFailure});
    }
    setDiagnostics({.route = routeReport(room, playback.source, playback.port),
                    .mode = playback.format,
                    .stream = counters,
                    .notes = std::move(notes)});
    if (encoder.issue) {
        co_await endStreamFromMonitor(BridgeStatus::Phase::encoderFailed, *encoder.issue);
        co_return true;
    }

    // Silence keeps the speaker fetching while the sound server is gone: the capture's state
    // is the status then.
    if (co_await recordAgainAfterLoss(state)) co_return true;
    const bool look = state.recovery.lookDue(now);
    if (look) {
        // A drop shows at once, before the speaker has said why.
        if (!state.recovery.paused() && !state.serverLostAt) {
            setStatus(BridgeStatus::Phase::recovering, std::nullopt, state.recovery.attempts());
        }
        if (co_await lookAtSpeaker(state)) co_return true;
    }
    if (!state.serverLostAt) showStreamStatus(counters, elapsed, state);

    if (state.recovery.pausedTooLong(executor_.now())) {
        co_await endStreamFromMonitor(BridgeStatus::Phase::endedAfterPause, std::nullopt);
        co_return true;
    }
    // A speaker being asked to fetch again gets its attempts before the watchdog; one paused at
    // the speaker is waited for.
    if (!state.recovery.paused() && !state.recovery.recovering(executor_.now()) &&
        executor_.now() - state.lastProgress > 30s) {
        co_await endStreamFromMonitor(BridgeStatus::Phase::endedByWatchdog, std::nullopt);
        co_return true;
    }

    if (transportDue && !look) {
        // The answer goes into a named local first: g++ 12 copies a string awaited inside an
        // aggregate initializer as raw bytes.
        StreamCounters::Transport answer;
        try {
            answer.state = co_await sonos_.transportState(room.address, std::nullopt);
        } catch (...) {
            answer.failure = Failure::of(std::current_exception());
        }
        state.transport = std::move(answer);
        state.nextTransportCheck = executor_.now() + 4s;
    }
    co_return false;
}

// The first rule that matches decides; the earlier ones name the more basic fault.
void Bridge::showStreamStatus(const StreamCounters& counters, std::chrono::duration<double> elapsed,
                              const MonitorState& state) {
    using Phase = BridgeStatus::Phase;
    if (counters.captured == 0 && elapsed > 4s) {
        setStatus(Phase::waitingForAudio);
        addNote({.kind = ReportNote::Kind::playSystemAudio});
    } else if (state.recovery.delivering()) {
        setStatus(Phase::connected);
    } else if (state.recovery.paused()) {
        setStatus(Phase::pausedAtSpeaker);
    } else if (state.recovery.dropped()) {
        setStatus(Phase::recovering, std::nullopt, state.recovery.attempts());
    } else if (elapsed > 6s && counters.listeners == 0) {
        setStatus(Phase::noFetch);
        addNote({.kind = ReportNote::Kind::checkFetch, .port = playback_->port});
    } else if (counters.captured != 0 && counters.encoded == 0 && elapsed > 4s) {
        setStatus(Phase::encoderWaiting);
    } else {
        setStatus(Phase::waitingForFetch);
    }
}

// The monitor forgets its own handle first, so that stop() does not cancel it from under itself.
Task<void> Bridge::endStreamFromMonitor(BridgeStatus::Phase phase, std::optional<Failure> failure,
                                        bool releaseSpeaker) {
    monitor_.reset();
    co_await stopStream(releaseSpeaker);
    setStatus(phase, failure);
    if (failure) addNote({.kind = ReportNote::Kind::failure, .failure = std::move(failure)});
}

}  // namespace kelmora
