#include "session/Bridge.hpp"

#include "protocol/SonosError.hpp"
#include "session/BridgeMonitorState.hpp"

namespace kelmora {

// A speaker that dropped its fetch is asked to fetch again while it still plays our stream; one
// that plays something else by now keeps it: our stream ends at once, and the speaker is told
// nothing. True when the stream ended.
Task<bool> Bridge::recoverDroppedFetch(MonitorState& state) {
    if (!state.recovery.due(executor_.now())) co_return false;
    // Copies: stop() may end the playback while this waits for the speaker.
    const std::string coordinator = playback_->room.address;
    const std::string uri = playback_->uri;
    const std::string url = playback_->url;
    const AudioFormat format = playback_->format;
    ReportNote attempt{.kind = ReportNote::Kind::fetchRequested,
                       .attempt = state.recovery.nextAttempt(),
                       .attempts = FetchRecovery::maxAttempts};

    std::exception_ptr failure;
    bool ours = true;
    try {
        ours = co_await sonos_.isCurrentStream(coordinator, uri);
        if (ours) co_await askToFetchAgain(coordinator, url, format);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!playback_ || playback_->uri != uri) co_return true;  // stopped meanwhile
    if (!ours) {
        co_await endStreamFromMonitor(BridgeStatus::Phase::otherSource, std::nullopt, false);
        co_return true;
    }
    if (failure) attempt.failure = Failure::of(failure);
    state.recovery.attempted(executor_.now(), attempt);
    addNote(std::move(attempt));
    co_return false;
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
    co_await sonos_.setStream(coordinator, url, format);
    co_await sonos_.play(coordinator);
}

}  // namespace kelmora
