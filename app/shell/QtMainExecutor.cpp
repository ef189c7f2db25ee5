#include "app/shell/QtMainExecutor.hpp"

#include <QMetaObject>

#include <algorithm>
#include <cassert>

namespace kelmora {

QtMainExecutor::QtMainExecutor() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &receiver_, [this] { runDueTimers(); });
}

QtMainExecutor::~QtMainExecutor() {
    abandonJobs();
    timer_.stop();
    // Dropping a work item may run destructors that post or add timers: drop them outside the list.
    while (!timers_.empty()) {
        auto dropped = std::exchange(timers_, {});
    }
}

void QtMainExecutor::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&receiver_, std::move(work), Qt::QueuedConnection);
}

void QtMainExecutor::postAfter(Duration delay, std::function<void()> work) {
    assert(isCurrent());
    timers_.emplace(std::make_pair(now() + std::max(delay, Duration::zero()), nextSequence_++), std::move(work));
    armTimer();
}

MainExecutor::TimePoint QtMainExecutor::now() const {
    return Clock::now();
}

// Runs the due items one at a time: each may add new ones, which run here too once due.
void QtMainExecutor::runDueTimers() {
    while (!timers_.empty() && timers_.begin()->first.first <= now()) {
        auto work = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        work();
    }
    armTimer();
}

void QtMainExecutor::armTimer() {
    if (timers_.empty()) {
        timer_.stop();
        return;
    }
    // Rounded up, so that the timer does not wake before the deadline.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first.first - now());
    timer_.start(std::max(wait, std::chrono::milliseconds::zero()));
}

}  // namespace kelmora
