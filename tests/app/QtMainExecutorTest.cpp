// The engine's executor on the Qt event loop: work posted from other threads, delayed work in
// deadline order, sleeps and cancellation of jobs, and jobs left suspended when it goes.
#include "app/shell/QtMainExecutor.hpp"
#include "runtime/Cancelled.hpp"
#include "runtime/Job.hpp"
#include "runtime/Sleep.hpp"
#include "tests/app/QtTestMain.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kelmora;
using namespace std::chrono_literals;

namespace {

// Each test builds its own executor and uses the QTRY macros to turn the Qt event loop, which is
// what runs the posted work. The two coroutines are the jobs the tests spawn: one records in a
// shared string how its sleep ended, the other stays suspended until its frame is destroyed.
// Ownership is checked through a weak pointer to an int that the suspended frame and the
// undelivered work hold.
Task<void> sleepThenMark(std::chrono::milliseconds delay, std::shared_ptr<std::string> mark) {
    try {
        co_await sleepFor(delay);
        *mark = "woke";
    } catch (const Cancelled&) {
        *mark = "cancelled";
    }
}

// Posts from its destructor, as the locals of an abandoned coroutine may.
struct PostsWhenDestroyed {
    MainExecutor& executor;
    std::shared_ptr<int> held;
    // The capture takes a reference of its own, so the int stays alive until this late post is
    // dropped as well.
    ~PostsWhenDestroyed() {
        executor.post([held = held] {});
    }
};

Task<void> holdForever(MainExecutor& executor, std::shared_ptr<int> held) {
    // Moving the argument on leaves `local` as the frame's only owner of the int.
    PostsWhenDestroyed local{executor, std::move(held)};
    co_await sleepFor(1h);
}

}  // namespace

class QtMainExecutorTest : public QObject {
    Q_OBJECT

private slots:
    void workPostedFromOtherThreadsRunsOnTheMainThreadInPostingOrder() {
        QtMainExecutor executor;
        constexpr int threads = 4;
        constexpr int perThread = 200;
        std::vector<std::vector<int>> seen(threads);
        int offMain = 0;
        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t) {
            posters.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) {
                    executor.post([&, t, i] {
                        // Neither counter nor vectors are locked: they rely on this running on the
                        // main thread, which `offMain` checks.
                        if (!executor.isCurrent()) ++offMain;
                        seen[t].push_back(i);
                    });
                }
            });
        }
        // The main thread blocks here without turning its loop, so all 4 × 200 = 800 posts are
        // made before the first one runs.
        for (auto& poster : posters)
            poster.join();
        QTRY_COMPARE(seen[0].size() + seen[1].size() + seen[2].size() + seen[3].size(),
                     std::size_t(threads * perThread));
        QCOMPARE(offMain, 0);
        // Only the order within one thread is fixed; how the four threads interleave is left open.
        for (const auto& each : seen) {
            QVERIFY(std::is_sorted(each.begin(), each.end()));
        }
    }

    void delayedWorkRunsByDeadlineAndPostingOrderNeverEarly() {
        QtMainExecutor executor;
        std::vector<std::string> order;
        int early = 0;
        auto at = [&](std::chrono::milliseconds delay, std::string name) {
            // Taken before postAfter() reads the clock, so the executor's own deadline cannot lie
            // before this one.
            const auto deadline = executor.now() + delay;
            executor.postAfter(delay, [&, deadline, name] {
                if (executor.now() < deadline) ++early;
                order.push_back(name);
            });
        };
        at(30ms, "c");
        at(10ms, "a");
        at(20ms, "b");
        at(10ms, "a2");
        // A negative delay counts as due now, and the work it posts with 0 ms still comes before
        // "a" at 10 ms.
        executor.postAfter(-5ms, [&] {
            order.push_back("now");
            at(0ms, "from inside");
        });
        QTRY_COMPARE(order.size(), std::size_t(6));
        QCOMPARE(order, (std::vector<std::string>{"now", "from inside", "a", "a2", "b", "c"}));
        QCOMPARE(early, 0);
    }

    void aSleepingJobWakesOnTimeOrEndsAtOnceWhenCancelled() {
        QtMainExecutor executor;
        auto woke = std::make_shared<std::string>();
        auto cancelled = std::make_shared<std::string>();
        const auto start = executor.now();
        auto sleeper = spawn(executor, sleepThenMark(40ms, woke));
        auto longSleeper = spawn(executor, sleepThenMark(1h, cancelled));
        // With an hour to sleep, only the cancellation can end this job within the wait below.
        longSleeper.cancel();
        QTRY_COMPARE(*cancelled, "cancelled");
        QTRY_COMPARE(*woke, "woke");
        QVERIFY(executor.now() - start >= 40ms);
        QVERIFY(sleeper.isDone() && longSleeper.isDone());
    }

    // Under AddressSanitizer a frame left behind would also be reported as a leak.
    void jobsLeftSuspendedAreDestroyedWithTheExecutor() {
        auto held = std::make_shared<int>(1);
        const std::weak_ptr<int> watch = held;
        Job job;
        {
            QtMainExecutor executor;
            job = spawn(executor, holdForever(executor, std::move(held)));
            // A second owner, in work that never comes due: the executor has to drop its delayed
            // queue too.
            executor.postAfter(1h, [keep = watch.lock()] {});
            QVERIFY(!job.isDone());
        }
        QVERIFY(job.isDone());
        QVERIFY(job.isCancelled());
        QVERIFY(watch.expired());
    }
};

KELMORA_QT_TEST_MAIN(QtMainExecutorTest)
#include "QtMainExecutorTest.moc"
