/*
 * Builds the session controller with its default environment, takes it down in order, and holds
 * the helpers through which its observable fields change. A helper makes a changed copy and passes
 * it to assign(), which stores it and notifies observers only if it differs from the field.
 */
#include "session/Bridge.hpp"

#include "session/RouteProbe.hpp"

#include <cassert>

namespace kelmora {

Bridge::Environment Bridge::systemEnvironment() {
    Environment environment;
    // The factories left unset here keep the defaults from the declaration of Environment.
    environment.makeCapture = [](SerialQueue& streamQueue, bool muteLocal, int bufferMS, bool captureCurrentProcess) {
        return std::make_shared<SystemCapture>(streamQueue, muteLocal, bufferMS, captureCurrentProcess);
    };
    environment.locateFFmpeg = [] { return Encoder::locate(); };
    environment.openTestSound = [] { return TestSoundPlayer::open(TestSoundPlayer::defaultPath); };
    environment.repairAudioRouting = [] { SystemCapture::repairStaleRedirect(); };
    return environment;
}

std::shared_ptr<Bridge> Bridge::create(MainExecutor& executor, Environment environment) {
    return std::make_shared<Bridge>(Passkey(), executor, std::move(environment));
}

Bridge::Bridge(Passkey, MainExecutor& executor, Environment environment)
    : executor_(executor), environment_(std::move(environment)) {}

// The encoder stops before the ring it reads goes with the capture. Captures deliver on the
// stream queue: every close still queued on the capture queue runs before that queue goes.
Bridge::~Bridge() {
    if (monitor_) monitor_->cancel();
    if (volumeWriter_) volumeWriter_->cancel();
    if (playback_) {
        playback_->encoder->stop();
        // Waits for the close on the capture queue, as captures are not to be closed on the main
        // thread.
        captureQueue_->sync([capture = playback_->capture] { capture->close(); });
    }
    // An empty block that returns only after the blocks queued before it have run.
    captureQueue_->sync([] {});
}

Task<SonosRoom> Bridge::resolve(std::string address) {
    assert(executor_.isCurrent());
    co_return co_await sonos_.resolve(std::move(address));
}

void Bridge::setRoomName(const std::string& target, const std::string& name) {
    assert(executor_.isCurrent());
    auto names = roomNames_;
    // Learning the same name for a target again leaves the map equal, so no observer is called.
    names[target] = name;
    assign(roomNames_, std::move(names));
}

std::string Bridge::localAddress(const std::string& override, const SonosRoom& room) const {
    // The qualification is needed: the member of the same name hides the free function.
    return kelmora::localAddress(override, room);
}

void Bridge::setStatus(BridgeStatus::Phase phase, std::optional<Failure> failure, int attempt) {
    BridgeStatus status{.phase = phase, .attempt = attempt, .failure = std::move(failure)};
    // Without a running stream, format and port keep the defaults of BridgeStatus, so a stream has
    // to be in playback_ before its status is set.
    if (playback_) {
        status.format = playback_->format;
        status.port = playback_->port;
    }
    assign(status_, std::move(status));
}

void Bridge::addNote(ReportNote note) {
    auto report = diagnostics_;
    report.notes.push_back(std::move(note));
    assign(diagnostics_, std::move(report));
}

void Bridge::addFailureNote(ReportNote::Kind kind, const std::exception_ptr& failure) {
    addNote({.kind = kind, .failure = Failure::of(failure)});
}

}  // namespace kelmora
