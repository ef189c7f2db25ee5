/*
 * Turns stream counters and coordinator answers into recovery steps. Each monitor pass goes
 * through sample(), which opens or clears the episode; when lookDue() is true, the coordinator's
 * answer goes to looked(). An attempt that looked() calls for has to be reported through
 * attempted(), since the next due time and the attempt limit count from there.
 */
#include "session/FetchRecovery.hpp"

#include <array>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto silenceBeforePlay = 3s;
constexpr auto lookInterval = 4s;
constexpr std::array<MainExecutor::Duration, FetchRecovery::maxAttempts> pauses{2s, 4s, 8s};

bool playing(const TransportInfo& transport) {
    return transport.state == "PLAYING" || transport.state == "TRANSITIONING";
}

}  // namespace

FetchRecovery::FetchRecovery(std::string ourUri) : ourUri_(std::move(ourUri)) {}

FetchEnd FetchRecovery::endBetween(const Counters& before, const Counters& now) {
    // If several counters rose between two passes, the listener's own close wins.
    if (now.fetchesClosed > before.fetchesClosed) return FetchEnd::closedByListener;
    if (now.fetchesFailed > before.fetchesFailed) return FetchEnd::failed;
    if (now.fetchesCut > before.fetchesCut) return FetchEnd::cut;
    // No counter moved: a connected listener is stalled, a missing one is taken as failed.
    return now.listeners >= 1 ? FetchEnd::stalled : FetchEnd::failed;
}

void FetchRecovery::sample(const Counters& counters, TimePoint now) {
    if (counters.delivered > previous_.delivered) lastDelivery_ = now;
    delivering_ = counters.listeners >= 1 && lastDelivery_ && now - *lastDelivery_ <= stallLimit;
    if (delivering_) {
        heard_ = true;
        episode_.reset();
    } else if (heard_ && !episode_) {
        // The episode starts at the pass that noticed the drop, and none starts before audio was
        // first delivered.
        episode_ = Episode{.since = now, .end = endBetween(previous_, counters)};
    } else if (episode_ && episode_->end == FetchEnd::stalled && counters.listeners == 0) {
        episode_->end = endBetween(previous_, counters);  // the stalled connection has ended now
    }
    previous_ = counters;
}

// No attempt while a listener is still connected: a stalled fetch is cut by the server first.
std::optional<FetchRecovery::TimePoint> FetchRecovery::attemptDue() const {
    if (!episode_ || episode_->attempts >= maxAttempts || previous_.listeners >= 1) return std::nullopt;
    // lastAttempt is set together with the count, so the index is at least 0. With a drop at 0 s,
    // attempts fall due at 3, 5 and 9 s at the earliest.
    if (episode_->lastAttempt) return *episode_->lastAttempt + pauses[static_cast<std::size_t>(episode_->attempts - 1)];
    return episode_->cause == DropCause::streamLost ? episode_->since : episode_->since + silenceBeforePlay;
}

bool FetchRecovery::lookDue(TimePoint now) const {
    if (!episode_) return false;
    if (!episode_->lastLook || now >= *episode_->lastLook + lookInterval) return true;
    const auto due = attemptDue();
    // While paused, an attempt time long past would otherwise ask for a look on every pass.
    return due && now >= *due && !paused();
}

FetchRecovery::Step FetchRecovery::looked(const std::optional<Answer>& answer, TimePoint now) {
    if (!episode_) return Step::wait;
    auto& episode = *episode_;
    episode.lastLook = now;
    const auto due = attemptDue();
    const bool attemptNow = due && now >= *due;
    if (!answer) {
        // A pause holds until the speaker says otherwise; its bound ends it if it never does.
        episode.trouble = true;
        if (paused()) return Step::paused;
        return attemptNow ? Step::unreachable : Step::wait;
    }
    // Uses the trouble of earlier looks; this answer adds its own only afterwards.
    const auto cause = causeOfDrop({ourUri_, answer->currentUri, answer->transport, episode.end, episode.trouble});
    episode.cause = cause;
    if (playing(answer->transport)) episode.trouble = true;
    switch (cause) {
        case DropCause::otherSource:
            return Step::otherSource;
        case DropCause::pausedAtSpeaker:
            // Keeps the first time, so repeated paused answers do not extend pauseLimit.
            if (!episode.pausedSince) episode.pausedSince = now;
            return Step::paused;
        case DropCause::fetchLost:
        case DropCause::streamLost:
            break;
    }
    episode.pausedSince.reset();
    // Worked out again because the cause just stored can move the first attempt from 3 s after the
    // drop to the drop itself.
    const auto dueNow = attemptDue();  // a lost stream is due at once
    if (!dueNow || now < *dueNow) return Step::wait;
    return cause == DropCause::fetchLost ? Step::playAgain : Step::setAnew;
}

void FetchRecovery::attempted(TimePoint now) {
    if (!episode_) return;
    ++episode_->attempts;
    episode_->lastAttempt = now;
}

bool FetchRecovery::recovering(TimePoint now) const {
    if (!episode_ || paused() || previous_.listeners >= 1) return false;
    if (episode_->attempts < maxAttempts) return true;
    // All attempts are used, so lastAttempt is set; the last one gets 8 s to work.
    return now < *episode_->lastAttempt + pauses.back();
}

bool FetchRecovery::pausedTooLong(TimePoint now) const {
    return paused() && now - *episode_->pausedSince > pauseLimit;
}

}  // namespace kelmora
