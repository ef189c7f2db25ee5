#include "session/Bridge.hpp"

#include "protocol/SonosError.hpp"
#include "session/BridgeMonitorState.hpp"

namespace kelmora {

// Asks the coordinator why the fetch dropped, before anything is sent to it, and does what its
// answer calls for: ask it again, give it the stream anew, wait for the user at the speaker, or,
// when it plays something else by now, end our stream at once and tell it nothing. True when
// the stream ended.
Task<bool> Bridge::lookAtSpeaker(MonitorState& state) {
    // Copies: stop() may end the playback while this waits for the speaker.
    const std::string coordinator = playback_->room.address;
    const std::string uri = playback_->uri;
    const std::string url = playback_->url;
    const AudioFormat format = playback_->format;

    std::optional<FetchRecovery::Answer> answer;
    std::exception_ptr unanswered;
    try {
        FetchRecovery::Answer said;
        said.transport = co_await sonos_.transportInfo(coordinator, std::chrono::seconds(3));
        said.currentUri = co_await sonos_.currentURI(coordinator);
        answer = std::move(said);
    } catch (...) {
        unanswered = std::current_exception();
    }
    if (!playback_ || playback_->uri != uri) co_return true;  // stopped meanwhile
    StreamCounters::Transport transport;
    if (answer) {
        transport.state = answer->transport.state;
    } else {
        transport.failure = Failure::of(unanswered);
    }
    state.transport = std::move(transport);
    state.nextTransportCheck = executor_.now() + std::chrono::seconds(4);

    std::exception_ptr failure = unanswered;
    const auto step = state.recovery.looked(answer, executor_.now());
    switch (step) {
        case FetchRecovery::Step::wait:
        case FetchRecovery::Step::paused:
            co_return false;
        case FetchRecovery::Step::otherSource:
            co_await endStreamFromMonitor(BridgeStatus::Phase::otherSource, std::nullopt, false);
            co_return true;
        case FetchRecovery::Step::unreachable:
            break;
        case FetchRecovery::Step::playAgain:
        case FetchRecovery::Step::setAnew: {
            failure = nullptr;
            try {
                if (step == FetchRecovery::Step::setAnew) {
                    co_await setStreamAnew(coordinator, url, format);
                } else {
                    co_await askToFetchAgain(coordinator, url, format);
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (!playback_ || playback_->uri != uri) co_return true;
            break;
        }
    }
    recordAttempt(state, failure);
    co_return false;
}

// An episode's first attempt starts its notes anew.
void Bridge::recordAttempt(MonitorState& state, const std::exception_ptr& failure) {
    state.recovery.attempted(executor_.now());
    ReportNote note{.kind = ReportNote::Kind::fetchRequested,
                    .attempt = state.recovery.attempts(),
                    .attempts = FetchRecovery::maxAttempts};
    if (failure) note.failure = Failure::of(failure);
    if (note.attempt == 1) state.attemptNotes.clear();
    state.attemptNotes.push_back(note);
    addNote(std::move(note));
}

// Play again; a speaker that has nothing to play any more gets the stream anew first.
Task<void> Bridge::askToFetchAgain(std::string coordinator, std::string url, AudioFormat format) {
    bool played = true;
    try {
        co_await sonos_.play(coordinator);
    } catch (const SonosError&) {
        played = false;
    }
    if (played) co_return;
    co_await setStreamAnew(coordinator, url, format);
}

// The same stream URI and metadata as at the start.
Task<void> Bridge::setStreamAnew(std::string coordinator, std::string url, AudioFormat format) {
    co_await sonos_.setStream(coordinator, url, format);
    co_await sonos_.play(coordinator);
}

}  // namespace kelmora
