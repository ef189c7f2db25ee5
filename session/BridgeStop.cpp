#include "session/Bridge.hpp"

#include <cassert>

namespace kelmora {

Task<void> Bridge::stop() {
    assert(executor_.isCurrent());
    co_await stopStream(true);
}

// Without `releaseSpeaker` the speaker is told nothing: it plays another source by now.
Task<void> Bridge::stopStream(bool releaseSpeaker) {
    if (!playback_ || busy_) co_return;
    setBusy(true);
    setStatus(BridgeStatus::Phase::stopping);
    if (monitor_) monitor_->cancel();
    monitor_.reset();
    // The counters were the running stream's: its listeners and the speaker's transport are
    // no longer watched.
    auto report = diagnostics_;
    report.stream.reset();
    setDiagnostics(std::move(report));

    // This computer's side ends first, in this order: nothing is encoded, captured or served
    // from here on.
    Playback record = std::move(*playback_);
    playback_.reset();
    record.encoder->stop();
    co_await closeCapture(std::move(record.capture));
    record.server->endStream();
    if (!releaseSpeaker) {
        setStatus(BridgeStatus::Phase::stopped);
        setActive(false);
        setBusy(false);
        co_return;
    }

    const std::string coordinator = record.room.address;
    pendingStops_[coordinator] = record.uri;
    std::exception_ptr failure;
    try {
        co_await releasePreviousStream(coordinator);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setStatus(BridgeStatus::Phase::stopPending, Failure::of(failure));
        addFailureNote(ReportNote::Kind::stopFailed, failure);
    } else {
        setStatus(BridgeStatus::Phase::stopped);
    }
    setActive(false);
    setBusy(false);
}

Task<void> Bridge::releasePreviousStream(std::string coordinator) {
    auto entry = pendingStops_.find(coordinator);
    if (entry == pendingStops_.end()) co_return;
    // Copied, and erased by key below, because the map may change during the wait and invalidate
    // the iterator. If the call throws, the entry remains.
    const std::string uri = entry->second;
    co_await sonos_.stopIfCurrent(coordinator, uri);
    pendingStops_.erase(coordinator);
}

Task<void> Bridge::shutdown() {
    assert(executor_.isCurrent());
    // Has to come before the busy flag is set, since stopStream() returns at once while busy.
    if (active_) co_await stop();
    setBusy(true);
    if (auto server = listener_) co_await server->stop();
    listener_.reset();
    setBusy(false);
}

}  // namespace kelmora
