#pragma once

#include "runtime/MainExecutor.hpp"
#include "session/ReportNote.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace kelmora {

// The monitor's rules for a speaker that dropped its fetch: once a listener had been connected,
// 3 s without any make the speaker be asked to fetch again, at most three times, 2 s, 4 s and 8 s
// apart. While attempts are under way the stream counts as being recovered (the watchdog waits);
// a listener that comes back ends the episode, and the next drop starts a new one.
// Pure bookkeeping on the executor's clock. Main thread only.
class FetchRecovery {
public:
    using TimePoint = MainExecutor::TimePoint;
    static constexpr int maxAttempts = 3;

    // The listeners seen by a monitor pass at `now`.
    void sample(std::int64_t listeners, TimePoint now);
    // The next attempt is due.
    bool due(TimePoint now) const;
    // An attempt was made; `note` goes into the report.
    void attempted(TimePoint now, ReportNote note);
    // Attempts are under way, or the last one still has its time to work.
    bool recovering(TimePoint now) const;
    // The number the next attempt will carry, from 1.
    int nextAttempt() const { return attempts_ + 1; }
    // The attempt number of the episode so far, 0 before the first.
    int attempts() const { return attempts_; }
    // The report notes of the current episode.
    const std::vector<ReportNote>& notes() const { return notes_; }

private:
    bool dropped(TimePoint now) const;

    bool heard_ = false;
    bool listening_ = false;
    TimePoint lastListener_{};
    int attempts_ = 0;
    std::optional<TimePoint> nextDue_;
    std::vector<ReportNote> notes_;
};

}  // namespace kelmora
