#pragma once

#include "runtime/MainExecutor.hpp"
#include "session/DropCause.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// The monitor's rules for the speaker's fetch. Once audio has reached the speaker, a fetch that
// drops (no listener any more) or stalls (a listener to which no audio got through for 2 s)
// begins an episode, which lasts until audio gets through again:
// - the coordinator is asked what happened (GetTransportInfo and GetMediaInfo) at once, before
//   every attempt and every 4 s after, and its answer decides (causeOfDrop);
// - a lost fetch is asked again (Play) 3 s after the drop, a lost stream is given the stream
//   anew at once; at most three attempts, 2 s, 4 s and 8 s apart, and none while a stalled
//   listener is still connected; while attempts are under way, and while the last one has its
//   time, the stream counts as being recovered (the watchdog waits);
// - paused at the speaker: nothing is asked of it; the watchdog waits up to 30 minutes, also
//   when the speaker stops answering meanwhile;
// - another source: the stream is to end.
// Pure bookkeeping on the executor's clock. Main thread only.
class FetchRecovery {
public:
    using TimePoint = MainExecutor::TimePoint;
    static constexpr int maxAttempts = 3;
    static constexpr std::chrono::seconds stallLimit{2};
    static constexpr std::chrono::minutes pauseLimit{30};

    // What one monitor pass read off the stream server.
    struct Counters {
        std::int64_t listeners = 0;
        std::uint64_t delivered = 0;  // audio acknowledged by the listeners, in bytes
        std::int64_t fetchesClosed = 0;
        std::int64_t fetchesFailed = 0;
        std::int64_t fetchesCut = 0;
    };
    // What the coordinator answered.
    struct Answer {
        std::string currentUri;
        TransportInfo transport;
    };
    // What to do after asking the coordinator.
    enum class Step {
        wait,         // nothing now
        playAgain,    // an attempt: Play (and if it is refused, the stream set anew, then Play)
        setAnew,      // an attempt: the stream set anew, then Play
        unreachable,  // an attempt that could not be made: the coordinator did not answer
        paused,       // paused at the speaker: send nothing
        otherSource,  // end the stream and tell the speaker nothing
    };

    explicit FetchRecovery(std::string ourUri);

    // The counters of a monitor pass at `now`.
    void sample(const Counters& counters, TimePoint now);
    // Audio got through to a connected listener within the last stallLimit.
    bool delivering() const { return delivering_; }
    // An episode is on: the fetch dropped or stalled and has not come back.
    bool dropped() const { return episode_.has_value(); }
    // The coordinator is to be asked now.
    bool lookDue(TimePoint now) const;
    // Its answer, or none when it could not be reached.
    Step looked(const std::optional<Answer>& answer, TimePoint now);
    // The attempt that looked() called for was made.
    void attempted(TimePoint now);
    // The number of attempts of this episode so far.
    int attempts() const { return episode_ ? episode_->attempts : 0; }
    // Attempts are under way, or the last one still has its time to work.
    bool recovering(TimePoint now) const;
    // Paused at the speaker, as it said last.
    bool paused() const { return episode_ && episode_->pausedSince.has_value(); }
    // Paused for longer than pauseLimit.
    bool pausedTooLong(TimePoint now) const;

private:
    struct Episode {
        TimePoint since{};
        FetchEnd end = FetchEnd::stalled;
        std::optional<TimePoint> lastLook{};
        std::optional<DropCause> cause{};
        bool trouble = false;
        int attempts = 0;
        std::optional<TimePoint> lastAttempt{};
        std::optional<TimePoint> pausedSince{};
    };

    std::optional<TimePoint> attemptDue() const;
    static FetchEnd endBetween(const Counters& before, const Counters& now);

    const std::string ourUri_;
    bool heard_ = false;
    bool delivering_ = false;
    Counters previous_;
    std::optional<TimePoint> lastDelivery_;
    std::optional<Episode> episode_;
};

}  // namespace kelmora
