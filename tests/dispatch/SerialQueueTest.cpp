/*
 * Pins down the contract of SerialQueue: one thread per queue, items in order, results and
 * exceptions handed back by sync, delayed items, and what destruction does with unfinished work.
 * Since sync waits its turn behind earlier items, the tests also use it as a barrier before they
 * look at what async items wrote.
 */
#include "dispatch/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kelmora;
using namespace std::chrono_literals;

namespace {

TEST(SerialQueue, RunsItemsInSubmissionOrderOnItsOwnNamedThread) {
    SerialQueue queue("Kelmora.stream");
    std::vector<int> order;
    for (int i = 0; i < 1000; ++i)
        queue.async([&order, i] { order.push_back(i); });
    // Queued behind the 1000 items, so once it returns all of them have run and order can be read
    // here without a lock.
    auto [thread, name] = queue.sync([] {
        // Linux limits a thread name to 15 characters plus the terminating zero; the name used
        // here has 14.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        return std::pair(std::this_thread::get_id(), std::string(buffer));
    });
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(name, "Kelmora.stream");
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
}

TEST(SerialQueue, SyncPassesResultsAndExceptions) {
    SerialQueue queue("test.queue");
    EXPECT_EQ(queue.sync([] { return std::string("ergebnis"); }), "ergebnis");
    int touched = 0;
    queue.sync([&] { touched = 1; });
    EXPECT_EQ(touched, 1);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("kaputt"); }), std::runtime_error);
    // The queue keeps working after an item threw.
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

// Waiting on the queue's own thread for an item behind the current one would never end, so sync
// throws std::logic_error instead.
TEST(SerialQueue, SyncFromTheQueueItselfIsRefusedWithoutRunning) {
    SerialQueue queue("test.queue");
    bool innerRan = false;
    bool refused = queue.sync([&] {
        try {
            queue.sync([&] { innerRan = true; });
        } catch (const std::logic_error&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(innerRan);
}

TEST(SerialQueue, AfterRunsOnceNoEarlierThanTheDelay) {
    SerialQueue queue("test.queue");
    auto start = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::duration> late, early;
    // The longer delay is submitted first, so the order of the results shows that the due time
    // decides, not the submission.
    queue.after(60ms, [&] { late.set_value(std::chrono::steady_clock::now() - start); });
    queue.after(20ms, [&] { early.set_value(std::chrono::steady_clock::now() - start); });
    auto earlyFuture = early.get_future();
    auto lateFuture = late.get_future();
    auto earlyAt = earlyFuture.get();
    auto lateAt = lateFuture.get();
    EXPECT_GE(earlyAt, 20ms);
    EXPECT_GE(lateAt, 60ms);
    EXPECT_LT(earlyAt, lateAt);
}

TEST(SerialQueue, DestructionDiscardsPendingWorkAndReleasesIt) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    bool ran = false;
    auto start = std::chrono::steady_clock::now();
    {
        SerialQueue queue("test.queue");
        queue.after(10s, [token, &ran] { ran = true; });
        // Blocks the queue so that the items behind it are still pending at destruction.
        queue.async([] { std::this_thread::sleep_for(50ms); });
        queue.async([token, &ran] { ran = true; });
        // Drops the test's own reference. From here only the two queued closures keep the token
        // alive, so watch expires only if the queue destroys them along with itself.
        token.reset();
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
    // Well below the 10 s delay: destruction must not wait for the delayed item.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace

// The stream queue runs as SCHED_BATCH, which any user may choose: the kernel must take it.
TEST(SerialQueue, ABatchQueueRunsItsThreadUnderTheBatchPolicy) {
    SerialQueue batch("test.batch", SerialQueue::Scheduling::batch);
    // The argument 0 means the calling thread, so the question has to be asked on the queue.
    EXPECT_EQ(batch.sync([] { return sched_getscheduler(0); }), SCHED_BATCH);
    SerialQueue normal("test.normal");
    EXPECT_EQ(normal.sync([] { return sched_getscheduler(0); }), SCHED_OTHER);
}
