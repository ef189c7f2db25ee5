#include "session/Bridge.hpp"

#include "runtime/Sleep.hpp"
#include "session/BridgeMonitorState.hpp"
#include "session/ErrorDescription.hpp"
#include "session/StreamReport.hpp"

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
        if (!state) state.emplace(bridge->executor_.now());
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
    const AudioFormat format = playback.format;
    const std::uint16_t port = playback.port;

    const auto server = playback.server->snapshot();
    const auto encoder = playback.encoder->snapshot();
    StreamSample sample;
    sample.captured = playback.capture->captured();
    sample.dropped = playback.capture->dropped();
    sample.encoded = encoder.encoded;
    sample.requests = server.requests;
    sample.listeners = server.listeners;
    sample.sentBytes = server.sentBytes;
    sample.slowDisconnects = server.slowDisconnects;
    sample.lastRequest = server.lastRequest;

    const auto now = executor_.now();
    const std::chrono::duration<double> elapsed = now - state.startedAt;
    const bool transportDue = now >= state.nextTransportCheck;
    const auto sentSince = sample.sentBytes >= state.lastSent ? sample.sentBytes - state.lastSent : 0;
    const std::string rate = transferRate(sentSince, now - state.lastRateSample);
    if (sample.sentBytes != state.lastSent) state.lastProgress = now;
    state.lastRateSample = now;
    state.lastSent = sample.sentBytes;
    state.recovery.sample(sample.listeners, now);

    setDiagnostics(streamReport(room, playback.source, port, format, playback.capture->sampleRate(), sample, rate,
                                state.transport) +
                   state.recovery.lines());
    if (encoder.issue) {
        co_await endStreamFromMonitor("Encoder ausgefallen", *encoder.issue);
        co_return true;
    }

    showStreamStatus(sample, elapsed, format, port, state.recovery.recovering(now));
    if (co_await recoverDroppedFetch(state)) co_return true;

    // A speaker being asked to fetch again gets its attempts before the watchdog.
    if (!state.recovery.recovering(executor_.now()) && executor_.now() - state.lastProgress > 30s) {
        co_await endStreamFromMonitor("Stream wegen fehlender Übertragung beendet", std::nullopt);
        co_return true;
    }

    if (transportDue) {
        try {
            state.transport = co_await sonos_.transportState(room.address, std::nullopt);
        } catch (...) {
            state.transport = errorDescription(std::current_exception());
        }
        state.nextTransportCheck = executor_.now() + 4s;
    }
    co_return false;
}

// The first rule that matches decides; the earlier ones name the more basic fault.
void Bridge::showStreamStatus(const StreamSample& sample, std::chrono::duration<double> elapsed, AudioFormat format,
                              std::uint16_t port, bool recovering) {
    if (sample.captured == 0 && elapsed > 4s) {
        setStatus("Warte auf Systemaudio");
        appendDiagnostics("\nTon am PC starten und die Standardausgabe prüfen.");
    } else if (sample.sentBytes != 0 && sample.listeners >= 1) {
        setStatus(format.label() + " verbunden");
    } else if (recovering) {
        setStatus("Verbindung wird wiederhergestellt …");
    } else if (elapsed > 6s && sample.listeners == 0) {
        setStatus("Kein aktiver Streamabruf");
        appendDiagnostics("\nPrüfe Sonos → PC auf TCP " + std::to_string(port) + " und den Gruppenzustand.");
    } else if (sample.captured != 0 && sample.encoded == 0 && elapsed > 4s) {
        setStatus("Encoder wartet auf verwertbares Audio");
    } else {
        setStatus("Warte auf Sonos-Streamabruf …");
    }
}

// The monitor forgets its own handle first, so that stop() does not cancel it from under itself.
Task<void> Bridge::endStreamFromMonitor(std::string finalStatus, std::optional<std::string> lastLine,
                                        bool releaseSpeaker) {
    monitor_.reset();
    co_await stopStream(releaseSpeaker);
    setStatus(std::move(finalStatus));
    if (lastLine) appendDiagnostics("\n" + *lastLine);
}

}  // namespace kelmora
