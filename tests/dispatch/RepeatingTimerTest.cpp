#include "dispatch/RepeatingTimer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace kelmora;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto period = 5ms;

// Tick times of a 5 ms timer until `count` ticks have run; `work` runs in every tick.
struct TickRecorder {
    TickRecorder(SerialQueue& queue, std::size_t count, std::function<void(std::size_t)> work)
        : start(Clock::now()), timer(queue, period, [this, count, work = std::move(work)] {
              if (ticks.size() == count) return;
              ticks.push_back(Clock::now());
              work(ticks.size() - 1);
              if (ticks.size() == count) done.set_value();
          }) {}

    void wait() {
        ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
        timer.cancel();
    }

    Clock::time_point start;
    std::vector<Clock::time_point> ticks;
    std::promise<void> done;
    RepeatingTimer timer;
};

TEST(RepeatingTimer, KeepsToTheGridEvenWhenEveryTickWorksForHalfAPeriod) {
    SerialQueue queue("test.timer");
    TickRecorder recorder(queue, 200, [](std::size_t) { std::this_thread::sleep_for(2500us); });
    recorder.wait();
    // The first deadline is the start; tick k never runs before start + k × period.
    auto span = recorder.ticks.back() - recorder.start;
    EXPECT_GE(span, 199 * period);
    // Scheduling each tick a period after the previous one ended would make this 7.5 ms or more.
    auto mean = std::chrono::duration<double, std::milli>(recorder.ticks.back() - recorder.ticks.front()) / 199;
    EXPECT_LT(mean.count(), 7.0);
    EXPECT_LT(recorder.ticks.front() - recorder.start, 1s);
}

TEST(RepeatingTimer, ALongTickSkipsMissedDeadlinesInsteadOfCatchingUp) {
    SerialQueue queue("test.timer");
    Clock::time_point longTickEnd;
    TickRecorder recorder(queue, 20, [&](std::size_t index) {
        if (index != 5) return;
        std::this_thread::sleep_for(40ms);
        longTickEnd = Clock::now();
    });
    recorder.wait();
    // Only one grid point lies in any stretch shorter than a period, so a timer that skips
    // missed deadlines runs at most one tick in the 2 ms after the long one; catching up
    // would run the eight missed ones back to back.
    int soon = 0;
    for (auto tick : recorder.ticks) {
        if (tick >= longTickEnd && tick < longTickEnd + 2ms) ++soon;
    }
    EXPECT_LE(soon, 1);
    auto span = recorder.ticks.back() - recorder.start;
    EXPECT_LE(recorder.ticks.size(), std::size_t(span / period) + 1);
    EXPECT_GE(span, 19 * period + 40ms);
}

TEST(RepeatingTimer, CancelFromAnotherThreadStopsTicksForGood) {
    SerialQueue queue("test.timer");
    std::atomic<int> count{0};
    RepeatingTimer timer(queue, 1ms, [&] { ++count; });
    while (count < 3)
        std::this_thread::sleep_for(1ms);
    timer.cancel();
    int atCancel = count;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(count, atCancel);
    timer.cancel();
}

TEST(RepeatingTimer, CancelOnTheQueueDropsATickThatIsAlreadyDue) {
    SerialQueue queue("test.timer");
    int count = 0;
    RepeatingTimer timer(queue, 1ms, [&] { ++count; });
    int atCancel = queue.sync([&] {
        // Ticks fall due while the queue is busy here.
        std::this_thread::sleep_for(20ms);
        timer.cancel();
        return count;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.sync([&] { return count; }), atCancel);
}

TEST(RepeatingTimer, AHandlerMayDestroyItsOwnTimer) {
    SerialQueue queue("test.timer");
    std::optional<RepeatingTimer> timer;
    std::promise<void> destroyed;
    int calls = 0;
    queue.sync([&] {
        timer.emplace(queue, 1ms, [&] {
            ++calls;
            timer.reset();
            destroyed.set_value();
        });
    });
    destroyed.get_future().wait();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.sync([&] { return calls; }), 1);
}

}  // namespace

// A safety net: while something postpones it more often than its period, it stays quiet, and
// it ticks again once the postponing stops.
TEST(RepeatingTimer, APostponedTimerStaysQuietUntilThePostponingStops) {
    SerialQueue queue("test.timer");
    std::atomic<int> ticks{0};
    RepeatingTimer timer(queue, 300ms, [&] { ++ticks; });
    while (ticks == 0)  // the first deadline is at once
        std::this_thread::sleep_for(1ms);
    const int first = ticks;
    for (int i = 0; i < 100; ++i) {
        queue.sync([&] { timer.postpone(); });
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(ticks, first);
    std::this_thread::sleep_for(1s);
    EXPECT_GE(ticks, first + 2);
}
