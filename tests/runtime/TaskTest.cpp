/*
 * Checks coroutine tasks on a TestLoop. run() drives one task to its value or exception, while
 * spawn() starts it as a Job that can be cancelled and queried as runUntil() turns the loop. A
 * Completion bridges to other threads: its callback receives a Resolver and returns the action
 * that aborts the operation. Most tests use the loop's virtual clock, which jumps ahead when
 * nothing else is outstanding.
 */
#include "runtime/Completion.hpp"
#include "runtime/Job.hpp"
#include "runtime/Sleep.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace kelmora;
using namespace std::chrono_literals;

namespace {

Task<int> answer(int x) {
    co_return x * 2;
}

Task<int> nested(int x) {
    int a = co_await answer(x);
    int b = co_await answer(a);
    co_return a + b;
}

Task<int> throwing() {
    // The wait makes the exception arise after a resumption, not during the first run of the body.
    co_await sleepFor(1ms);
    throw std::logic_error("kaputt");
}

Task<std::string> catching() {
    try {
        co_await throwing();
    } catch (const std::logic_error& e) {
        // Shows that an exception crosses the co_await into an ordinary catch block.
        co_return std::string("gefangen: ") + e.what();
    }
    co_return "nichts";
}

// Completes on a thread of its own after `delay`.
Completion<int> fromThread(int value, std::chrono::milliseconds delay) {
    return Completion<int>([value, delay](Resolver<int> resolver) {
        // The thread holds its own copy of the resolver, because the callback's parameter is gone
        // before the delay ends. It is detached, so a test must wait for the value before its loop
        // goes away.
        std::thread([resolver, value, delay] {
            std::this_thread::sleep_for(delay);
            resolver.resolve(value);
        }).detach();
        // An empty abort: cancelling would not stop the thread.
        return Completion<int>::Abort{};
    });
}

}  // namespace

// A task is awaited once, as an rvalue: awaiting a named task without std::move must not compile.
template <class T>
concept AwaitableAsLvalue = requires(T& task) { task.operator co_await(); };
template <class T>
concept AwaitableAsRvalue = requires(T&& task) { std::move(task).operator co_await(); };
// Checked when the file is built, so a Task that became awaitable as an lvalue would stop the
// build.
static_assert(!AwaitableAsLvalue<Task<int>>);
static_assert(AwaitableAsRvalue<Task<int>>);

TEST(Task, ValuesAndExceptionsPassThroughNestedAwaits) {
    TestLoop loop;
    // 3 doubles to 6, 6 doubles to 12, and the sum is 18.
    EXPECT_EQ(loop.run(nested(3)), 18);
    EXPECT_EQ(loop.run(catching()), "gefangen: kaputt");
    EXPECT_THROW(loop.run(throwing()), std::logic_error);
}

TEST(Task, VirtualClockRunsLongSleepsAtOnce) {
    TestLoop loop;
    const auto before = loop.now();
    const auto realBefore = std::chrono::steady_clock::now();
    loop.run([]() -> Task<void> { co_await sleepFor(30s); }());
    EXPECT_EQ(loop.now() - before, 30s);
    // The real clock is measured as well, to show that the 30 seconds were skipped and not waited
    // for.
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, 1s);
}

TEST(Task, VirtualClockWaitsForOutstandingCompletionsBeforeJumping) {
    TestLoop loop;
    std::vector<std::string> order;
    auto sleeper = [&]() -> Task<void> {
        co_await sleepFor(10s);
        order.push_back("sleep");
    };
    // The answer takes 50 ms of real time and the sleep 10 s of virtual time. If the clock jumped
    // while the thread was still at work, "sleep" would come first.
    auto worker = [&]() -> Task<void> { order.push_back("result " + std::to_string(co_await fromThread(7, 50ms))); };
    Job a = spawn(loop, sleeper());
    Job b = spawn(loop, worker());
    ASSERT_TRUE(loop.runUntil([&] { return a.isDone() && b.isDone(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"result 7", "sleep"}));
}

TEST(Job, CancelEndsPendingSleepAtOnceAndLaterWaitsToo) {
    TestLoop loop;
    int stage = 0;
    bool laterWaitCancelled = false;
    auto task = [&]() -> Task<void> {
        stage = 1;
        try {
            co_await sleepFor(1h);
        } catch (const Cancelled&) {
            stage = 2;
        }
        // Cancellation persists: catching it once does not clear it, so the next wait ends at once
        // too.
        try {
            co_await sleepFor(1ms);
        } catch (const Cancelled&) {
            laterWaitCancelled = true;
        }
    };
    Job job = spawn(loop, task());
    // Holds before the loop has turned, as spawn() runs the body up to its first wait.
    EXPECT_EQ(stage, 1);
    const auto before = loop.now();
    job.cancel();
    ASSERT_TRUE(loop.runUntil([&] { return job.isDone(); }));
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(laterWaitCancelled);
    EXPECT_TRUE(job.isCancelled());
    // Neither the hour nor the millisecond was waited for, so the virtual clock has not moved.
    EXPECT_EQ(loop.now(), before);
}

TEST(Job, CancelDuringCrossThreadWaitAbortsAndIgnoresTheLateAnswer) {
    TestLoop loop(TestLoop::ClockKind::Real);
    // Keeps a copy of the resolver beyond the wait, so that it can still answer after the job has
    // ended.
    std::shared_ptr<Resolver<int>> kept;
    bool aborted = false;
    auto task = [&]() -> Task<void> {
        co_await Completion<int>([&](Resolver<int> resolver) {
            kept = std::make_shared<Resolver<int>>(resolver);
            return [&] { aborted = true; };
        });
    };
    Job job = spawn(loop, task());
    job.cancel();
    ASSERT_TRUE(loop.runUntil([&] { return job.isDone(); }, 5s));
    EXPECT_TRUE(aborted);
    // The body does not catch the cancellation, so the job ends with it as its failure.
    ASSERT_TRUE(job.failure());
    EXPECT_THROW(std::rethrow_exception(job.failure()), Cancelled);
    // Joined at once, so the late answer has been given before the test goes on.
    std::thread([kept] { kept->resolve(5); }).join();  // arrives after the job: does nothing
    kept.reset();
    // Turns the loop once more, so that anything the late answer had queued would run here.
    loop.runFor(10ms);
}

TEST(Completion, DroppedResolverFailsTheWaiterInsteadOfHangingIt) {
    TestLoop loop;
    auto task = []() -> Task<int> {
        // The callback keeps no copy, so the last resolver goes when it returns. The waiter must
        // then get Cancelled.
        co_return co_await Completion<int>([](Resolver<int>) { return Completion<int>::Abort{}; });
    };
    EXPECT_THROW(loop.run(task()), Cancelled);
}

TEST(Completion, ManyThreadsResolveConcurrently) {
    TestLoop loop;
    auto task = []() -> Task<int> {
        int sum = 0;
        // One thread at a time, but without delay, so an answer can arrive while the waiter is
        // still about to suspend.
        for (int i = 0; i < 200; ++i)
            sum += co_await fromThread(i, 0ms);
        co_return sum;
    };
    EXPECT_EQ(loop.run(task()), 199 * 200 / 2);
}

TEST(Completion, CancelWinsOverAnAnswerGivenDuringTheAbort) {
    TestLoop loop;
    std::optional<Resolver<int>> kept;
    auto task = [&]() -> Task<int> {
        co_return co_await Completion<int>([&](Resolver<int> resolver) {
            // Kept for the abort action, which runs inside cancel() and gives the wait a competing
            // error.
            kept.emplace(resolver);
            // Like an operation whose abort fails it at once with an error of its own.
            return [&] { kept->fail(std::make_exception_ptr(std::logic_error("abgebrochen"))); };
        });
    };
    std::exception_ptr seen;
    // A named lambda: the coroutine reads its captures through the closure, which must outlive it.
    auto watcher = [&]() -> Task<void> {
        try {
            // Catches whatever arrives, so the check below can tell Cancelled from the logic_error
            // of the abort.
            co_await task();
        } catch (...) {
            seen = std::current_exception();
        }
    };
    Job job = spawn(loop, watcher());
    job.cancel();
    ASSERT_TRUE(loop.runUntil([&] { return job.isDone(); }));
    kept.reset();
    ASSERT_TRUE(seen);
    EXPECT_THROW(std::rethrow_exception(seen), Cancelled);
}

TEST(TestLoop, ClosingFreesTheFramesOfJobsStillWaiting) {
    auto sentinel = std::make_shared<int>(0);
    // Observes the sentinel without owning it, so it expires exactly when the last frame holding
    // it is destroyed.
    std::weak_ptr<int> watched = sentinel;
    // Declared outside the block, because both handles are queried after the loop is gone.
    Job sleeping;
    Job waiting;
    {
        TestLoop loop;
        std::optional<Resolver<int>> kept;  // an operation's resolver never outlives the loop
        auto inner = [](std::shared_ptr<int> held) -> Task<void> {
            co_await sleepFor(1h);
            // Not reached. Closing the loop destroys the suspended frames instead of running them
            // to their end.
            ++*held;
        };
        auto outer = [&](std::shared_ptr<int> held) -> Task<void> { co_await inner(std::move(held)); };
        auto wait = [&]() -> Task<void> {
            co_await Completion<int>([&](Resolver<int> resolver) {
                kept.emplace(resolver);
                return Completion<int>::Abort{};
            });
        };
        // Moved, not copied, so the frames are the only owners left.
        sleeping = spawn(loop, outer(std::move(sentinel)));
        waiting = spawn(loop, wait());
        EXPECT_FALSE(watched.expired());  // held by the sleeping frames
    }
    EXPECT_TRUE(watched.expired());
    // A job whose frame was freed this way counts as done, so code that polls it does not wait
    // forever.
    EXPECT_TRUE(sleeping.isDone());
    EXPECT_TRUE(waiting.isDone());
    EXPECT_TRUE(sleeping.isCancelled());
}
