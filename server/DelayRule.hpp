#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace kelmora {

// What the stream server allows a listener's backlog (the audio handed to it and not yet
// read: queued here, in the kernel and in the listener's own socket buffer).
struct DelayLimits {
    // The chosen buffer ("PC-Puffer"): a backlog the listener keeps reading above this is delay.
    std::chrono::milliseconds buffer{100};
    // How far below `buffer` a correction lands, so that the next one is as far off as it can be.
    std::chrono::milliseconds margin{20};
    // How long the backlog must stay above `buffer` while the listener reads.
    std::chrono::milliseconds window{2000};
    // A listener that took nothing for this long is not reading (a hiccup): nothing is skipped
    // for delay while it lasts.
    std::chrono::milliseconds stalled{500};
    // The most audio kept for a listener that does not read: its own buffer plays on meanwhile
    // and takes the backlog once it reads again; anything older would only be delay.
    std::chrono::milliseconds hiccup{2000};
    // A listener that took nothing for this long is gone and cut.
    std::chrono::milliseconds gone{10000};
};

// Decides, from looks at one listener's backlog, when audio is skipped for it and when it is
// cut. A backlog whose median over a whole window of reading stays above the chosen buffer is
// pure delay (the listener's own buffer is full: clock drift, or a hiccup longer than that
// buffer): what the median exceeds the buffer by, and the margin, is skipped in one step, so a
// listener hears one cut per correction, and corrections of drift stay about as small as the
// margin.
// A listener that stops reading keeps its audio (up to DelayLimits::hiccup) and is cut once it
// took nothing for DelayLimits::gone.
//
// Pure logic on the times it is given; allocates nothing. One thread (the stream queue).
class DelayRule {
public:
    using Clock = std::chrono::steady_clock;

    struct Verdict {
        std::chrono::microseconds skip{0};
        bool gone = false;
    };

    DelayRule(DelayLimits limits, Clock::time_point start);

    // One look: the listener's whole backlog now, and whether it took something since the
    // previous look or has nothing waiting for it.
    Verdict observe(Clock::time_point now, std::chrono::microseconds backlog, bool tookSome);

    const DelayLimits& limits() const { return limits_; }

private:
    struct Sample {
        Clock::time_point at;
        std::chrono::microseconds backlog;
    };
    static constexpr std::size_t sampleCapacity = 256;

    void forgetWindow();

    DelayLimits limits_;
    Clock::time_point lastTaken_;
    std::optional<Clock::time_point> readingSince_;
    std::array<Sample, sampleCapacity> samples_{};
    std::size_t first_ = 0;  // oldest sample
    std::size_t count_ = 0;
    std::array<std::chrono::microseconds, sampleCapacity> sorted_{};  // room to find the median
};

}  // namespace kelmora
