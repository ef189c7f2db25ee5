/*
 * Two checks that run while no stream is active: one resolves a room and reports the route to it,
 * the other plays a test sound and listens for it in a capture of its own. Both give up at once
 * when the bridge is busy or active, and hold busy_ across their waits so that start() is refused
 * meanwhile. The probe answers through status and diagnostics, the sound test through its return
 * value.
 */
#include "session/Bridge.hpp"

#include "capture/audio_ring.h"
#include "dispatch/Perform.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Sleep.hpp"
#include "session/RouteProbe.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace kelmora {

using namespace std::chrono_literals;

Task<void> Bridge::probe(std::string target, std::string override) {
    assert(executor_.isCurrent());
    if (busy_ || active_) co_return;
    setBusy(true);
    std::exception_ptr failure;
    try {
        const auto room = co_await sonos_.resolve(target);
        setRoomName(target, room.name);
        const auto address = localAddress(override, room);
        DiagnosticsReport report{.route = routeReport(room, address, std::nullopt)};
        // A missing ffmpeg does not fail the probe: it becomes a note, and the status is still
        // coordinatorFound.
        try {
            report.ffmpeg = environment_.locateFFmpeg();
        } catch (...) {
            report.notes.push_back(
                {.kind = ReportNote::Kind::failure, .failure = Failure::of(std::current_exception())});
        }
        setDiagnostics(std::move(report));
        setStatus(BridgeStatus::Phase::coordinatorFound);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const Failure reported = Failure::of(failure);
        setStatus(BridgeStatus::Phase::probeFailed, reported);
        setDiagnostics({.notes = {{.kind = ReportNote::Kind::failure, .failure = reported}}});
    }
    setBusy(false);
}

namespace {

// Room for more than one interval's audio: at 48000 Hz, 100 ms bring 4800 frames, and 8192 last
// about 170 ms.
constexpr std::size_t selfTestFrames = 8192;
constexpr int selfTestAttempts = 72;

// Here count is in samples, not frames, and must not exceed the vector's size; zero gives false.
bool anySound(const std::vector<float>& samples, std::size_t count) {
    return std::any_of(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count),
                       [](float sample) { return std::fabs(sample) > 0.0001f; });
}

}  // namespace

// With neither a rate nor a failure in the result, the test ran to its end and heard nothing.
Task<Bridge::SystemAudioResult> Bridge::testSystemAudio() {
    assert(executor_.isCurrent());
    if (busy_ || active_) co_return SystemAudioResult{std::nullopt, Failure{.kind = ErrorKind::streamRunning}};
    setBusy(true);
    SystemAudioResult result;
    try {
        result.sampleRate = co_await listenForTestSound();
    } catch (const Cancelled&) {
        // Cancellation is passed on instead of reported, but busy_ has to be cleared first or
        // later starts and checks would be refused.
        setBusy(false);
        throw;
    } catch (...) {
        result.failure = Failure::of(std::current_exception());
    }
    setBusy(false);
    co_return result;
}

// Plays the test sound while recording everything, this process included, until sound arrives
// or about 7 s passed. The sound server is only ever touched on the capture queue.
Task<std::optional<int>> Bridge::listenForTestSound() {
    std::shared_ptr<SystemCapture> capture;
    std::shared_ptr<TestSoundPlayer> player;
    std::optional<int> detected;
    std::exception_ptr failure;
    try {
        capture = co_await openCapture(false, 150, true);
        if (!capture->ring()) throw SonosError(ErrorKind::audioBufferMissing);
        co_await startCapture(capture);
        // The player may come back null; the test then just listens for whatever else is sounding.
        auto openPlayer = [open = environment_.openTestSound] {
            std::shared_ptr<TestSoundPlayer> opened = open();
            if (opened) opened->setVolume(0.24f);
            return opened;
        };
        player = co_await perform(captureQueue_, std::move(openPlayer));
        detected = co_await awaitTestSound(*capture, player);
    } catch (...) {
        // Kept for later because a handler cannot contain co_await, and the capture must be closed
        // on this path too.
        failure = std::current_exception();
    }
    // Queued ahead of the close, so the sound stops before its capture goes. The capture may still
    // be null here, which closeCapture() accepts.
    if (player) captureQueue_->async([player = std::move(player)] { player->stop(); });
    co_await closeCapture(std::move(capture));
    if (failure) std::rethrow_exception(failure);
    co_return detected;
}

// Reads the capture's ring every 100 ms, 72 times at most; the sound is played at the 4th, 27th
// and 52nd reading.
Task<std::optional<int>> Bridge::awaitTestSound(SystemCapture& capture, std::shared_ptr<TestSoundPlayer> player) {
    // Two samples per frame: 8192 frames need 16384 floats.
    std::vector<float> buffer(2 * selfTestFrames);
    for (int attempt = 0; attempt < selfTestAttempts; ++attempt) {
        // The first play comes after three sleeps, so the capture has been running for about 300
        // ms by then.
        if (player && (attempt == 3 || attempt == 26 || attempt == 51)) {
            captureQueue_->async([player] { player->play(); });
        }
        co_await sleepFor(100ms);
        const auto frames = audio_ring_read(capture.ring(), buffer.data(), selfTestFrames, selfTestFrames);
        if (anySound(buffer, 2 * frames)) co_return capture.sampleRate();
    }
    co_return std::nullopt;
}

}  // namespace kelmora
