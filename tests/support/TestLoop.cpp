/*
 * Runs posted work and timers on the thread that calls runUntil or runFor, which both loop over
 * runOne, one item per call. Ready work goes before timers. The mutex guards the ready queue and
 * the outstanding count, but postAfter and now do not take it, so they belong on the thread that
 * drives the loop.
 */
#include "tests/support/TestLoop.hpp"

#include <algorithm>
#include <utility>

namespace kelmora {

TestLoop::TestLoop(ClockKind kind) : kind_(kind), start_(Clock::now()), virtualNow_(start_) {}

TestLoop::~TestLoop() {
    // The queues and the mutex still exist here; members are destroyed only after this body.
    abandonJobs();
}

// Notifies under the lock: once the item is visible the main thread may run it and destroy the
// loop, and a poster must not touch the loop after that.
void TestLoop::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(work));
    wake_.notify_one();
}

void TestLoop::postAfter(Duration delay, std::function<void()> work) {
    // The sequence number makes timers with the same due time run in the order they were added. A
    // negative delay counts as zero.
    timers_.emplace(std::make_pair(now() + std::max(delay, Duration::zero()), nextSequence_++), std::move(work));
}

MainExecutor::TimePoint TestLoop::now() const {
    return kind_ == ClockKind::Virtual ? virtualNow_ : Clock::now();
}

std::chrono::system_clock::time_point TestLoop::wallNow() const {
    if (kind_ == ClockKind::Real) return std::chrono::system_clock::now();
    return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50)) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(virtualNow_ - start_);
}

void TestLoop::operationStarted() {
    std::lock_guard lock(mutex_);
    ++outstanding_;
}

void TestLoop::operationFinished() {
    std::lock_guard lock(mutex_);
    --outstanding_;
}

bool TestLoop::runOne(TimePoint limit, std::chrono::steady_clock::time_point realDeadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ready_.empty()) {
            auto work = std::move(ready_.front());
            ready_.pop_front();
            // Work may call post, which takes this same non-recursive mutex, so it has to run
            // unlocked.
            lock.unlock();
            runItem(work);
            return true;
        }
        auto next = timers_.begin();
        const bool timerDue = next != timers_.end() && next->first.first <= limit;
        // With a virtual timer 30 s ahead and nothing outstanding, the clock jumps there at once;
        // with one operation outstanding, the loop waits instead, so its completion is not
        // overtaken by the timer.
        if (timerDue && (next->first.first <= now() || (kind_ == ClockKind::Virtual && outstanding_ == 0))) {
            if (kind_ == ClockKind::Virtual) virtualNow_ = std::max(virtualNow_, next->first.first);
            auto work = std::move(next->second);
            timers_.erase(next);
            lock.unlock();
            runItem(work);
            return true;
        }
        if (!timerDue && outstanding_ == 0 && kind_ == ClockKind::Virtual) return false;
        auto wakeAt = realDeadline;
        if (kind_ == ClockKind::Real) {
            if (timerDue)
                wakeAt = std::min(wakeAt, next->first.first);
            else if (limit != TimePoint::max())
                wakeAt = std::min(wakeAt, limit);
        }
        if (std::chrono::steady_clock::now() >= realDeadline) return false;
        if (kind_ == ClockKind::Real && limit != TimePoint::max() && Clock::now() >= limit && !timerDue) return false;
        // A spurious or early wake-up does no harm, because the loop checks everything again.
        wake_.wait_until(lock, wakeAt);
    }
}

void TestLoop::runItem(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    longestItem_ = std::max(longestItem_, std::chrono::steady_clock::now() - begin);
}

std::chrono::nanoseconds TestLoop::takeLongestItem() {
    return std::exchange(longestItem_, std::chrono::nanoseconds{0});
}

bool TestLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realLimit) {
    const auto deadline = std::chrono::steady_clock::now() + realLimit;
    while (!done()) {
        // Asks once more, since `done` may have become true while runOne waited.
        if (!runOne(TimePoint::max(), deadline)) return done();
    }
    return true;
}

void TestLoop::runFor(Duration span) {
    const auto limit = now() + span;
    // Real-time cap: a span of 5 s gives up after 35 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30) + span;
    while (runOne(limit, deadline)) {
    }
    // Timers may stop short of the limit: if the last was at 2 s of a 5 s span, this moves the
    // clock on to 5 s.
    if (kind_ == ClockKind::Virtual) virtualNow_ = std::max(virtualNow_, limit);
}

}  // namespace kelmora
