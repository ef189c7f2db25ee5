#include "server/DelayRule.hpp"

#include <algorithm>

namespace kelmora {

DelayRule::DelayRule(DelayLimits limits, Clock::time_point start) : limits_(limits), lastTaken_(start) {}

void DelayRule::forgetWindow() {
    first_ = 0;
    count_ = 0;
}

DelayRule::Verdict DelayRule::observe(Clock::time_point now, std::chrono::microseconds backlog, bool tookSome) {
    if (tookSome) lastTaken_ = now;
    const auto idle = now - lastTaken_;
    if (idle >= limits_.gone) return {.gone = true};
    if (idle >= limits_.stalled) {
        readingSince_.reset();
        forgetWindow();
        return {};
    }
    if (!readingSince_) readingSince_ = now;

    // The window keeps the samples of the last `window`; when full, the oldest gives way.
    while (count_ > 0 && samples_[first_].at < now - limits_.window) {
        first_ = (first_ + 1) % sampleCapacity;
        --count_;
    }
    if (count_ == sampleCapacity) {
        first_ = (first_ + 1) % sampleCapacity;
        --count_;
    }
    samples_[(first_ + count_) % sampleCapacity] = {now, backlog};
    ++count_;
    if (now - *readingSince_ < limits_.window) return {};

    // The median: what the backlog stayed above for half the window, whatever short bursts
    // (a catch-up) or dips (a listener's window update) it had.
    for (std::size_t i = 0; i < count_; ++i)
        sorted_[i] = samples_[(first_ + i) % sampleCapacity].backlog;
    const auto middle = sorted_.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
    std::nth_element(sorted_.begin(), middle, sorted_.begin() + static_cast<std::ptrdiff_t>(count_));
    if (*middle <= limits_.buffer) return {};
    // The next correction judges a window of its own, after this one has taken effect.
    readingSince_ = now;
    forgetWindow();
    return {.skip = *middle - limits_.buffer + limits_.margin};
}

}  // namespace kelmora
