#pragma once

#include "runtime/Job.hpp"
#include "runtime/MainExecutor.hpp"
#include "runtime/Task.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace kelmora {

// A main loop for tests, driven by the test's own thread.
//
// With the virtual clock, time stands still while work is ready or a completion from another
// thread is outstanding, and jumps to the next timer otherwise: a 30 s watchdog runs in
// microseconds. With the real clock it is an ordinary event loop.
class TestLoop final : public MainExecutor {
public:
    enum class ClockKind { Virtual, Real };
    explicit TestLoop(ClockKind kind = ClockKind::Virtual);
    // Destroys what is left of the jobs still suspended on it.
    ~TestLoop() override;

    void post(std::function<void()> work) override;
    void postAfter(Duration delay, std::function<void()> work) override;
    TimePoint now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    void operationStarted() override;
    void operationFinished() override;

    // Runs work until `done` holds; false when the real-time limit passed first or nothing is
    // left that could make it hold.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realLimit = std::chrono::seconds(30));
    // Runs everything due within the next `span` of loop time.
    void runFor(Duration span);

    // The longest time a single work item took, in real time, since the last call; how long the
    // main thread was held at most.
    std::chrono::nanoseconds takeLongestItem();

    // Spawns the task, runs the loop until it ends, and returns its value or rethrows.
    template <class T>
    T run(Task<T> task, std::chrono::milliseconds realLimit = std::chrono::seconds(30));

private:
    bool runOne(TimePoint limit, std::chrono::steady_clock::time_point realDeadline);
    void runItem(const std::function<void()>& work);

    const ClockKind kind_;
    const TimePoint start_;
    TimePoint virtualNow_;
    std::uint64_t nextSequence_ = 0;
    std::multimap<std::pair<TimePoint, std::uint64_t>, std::function<void()>> timers_;
    std::chrono::nanoseconds longestItem_{0};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> ready_;  // guarded by mutex_
    int outstanding_ = 0;                      // guarded by mutex_
};

template <class T>
T TestLoop::run(Task<T> task, std::chrono::milliseconds realLimit) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto wrapper = [](Task<T> inner, auto& out) -> Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(inner);
            out.emplace(true);
        } else {
            out.emplace(co_await std::move(inner));
        }
    };
    Job job = spawn(*this, wrapper(std::move(task), result));
    if (!runUntil([&] { return job.isDone(); }, realLimit)) {
        job.cancel();
        runUntil([&] { return job.isDone(); }, std::chrono::seconds(10));
        throw std::runtime_error("TestLoop::run: task did not finish in time");
    }
    if (auto failure = job.failure()) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace kelmora
