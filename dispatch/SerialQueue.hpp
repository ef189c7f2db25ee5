#pragma once

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace kelmora {

// A serial work queue: one asio::io_context run by one thread of its own. Work items, timer
// ticks, read-source handlers and TCP events of everything created on this queue run on that
// thread one at a time, in submission order, never concurrently with each other.
//
// Threads: async(), after(), isCurrent() and context() may be called from any thread; sync()
// from any thread except the queue's own. The queue must be destroyed from outside its thread.
// Objects built on its context (timers, read sources, listeners, connections) must be gone
// before it, except those held only by its own pending items: they go with those items.
//
// Destruction discards pending work: the item running at that moment finishes, everything
// still waiting (posted items, delays not yet due) is destroyed without being run, on the
// destroying thread after the queue's thread has ended. Items therefore must not rely on
// running to release something; they release through their destructors.
class SerialQueue {
public:
    // How the queue's thread competes for the processor. `batch` (SCHED_BATCH, open to every
    // user) never preempts the thread that woke it: the stream queue, woken by the sound
    // server's thread on every fragment, then runs once that thread is done instead of
    // interrupting it, which halves the wake-ups of both.
    enum class Scheduling { normal, batch };

    // `label` names the thread (the kernel keeps the first 15 bytes), for example
    // "Kelmora.stream".
    explicit SerialQueue(const std::string& label, Scheduling scheduling = Scheduling::normal);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Runs `fn` later on the queue; returns at once. An exception escaping `fn` ends the program.
    template <typename F>
    void async(F&& fn) {
        asio::post(context_, std::forward<F>(fn));
    }

    // Runs `fn` on the queue, waits for it and returns its result; an exception thrown by `fn`
    // is rethrown here. Called on the queue itself it would wait for itself forever, so it
    // refuses with std::logic_error instead and runs nothing.
    template <typename F>
    auto sync(F&& fn) -> std::invoke_result_t<F&> {
        using Result = std::invoke_result_t<F&>;
        if (isCurrent()) throw std::logic_error("SerialQueue::sync called on the queue itself");
        // The result and any exception stay on this stack: the queue thread only fills them and
        // signals, so nothing it made is released over there once this thread has taken it.
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;
        std::exception_ptr failure;
        auto signal = std::make_shared<SyncSignal>();
        asio::post(context_, [&fn, &value, &failure, done = SyncDone(signal)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                    value.emplace(true);
                } else {
                    value.emplace(fn());
                }
            } catch (...) {
                failure = std::current_exception();
            }
            done.signal();
        });
        signal->wait();
        if (failure) std::rethrow_exception(failure);
        if (!value) throw std::logic_error("SerialQueue ended before a sync item could run");
        if constexpr (!std::is_void_v<Result>) return std::move(*value);
    }

    // Runs `fn` once on the queue after at least `delay`. It cannot be withdrawn: the item
    // checks for itself whether it still applies (typically through a weak reference).
    template <typename F>
    void after(std::chrono::steady_clock::duration delay, F&& fn) {
        auto timer = std::make_shared<asio::steady_timer>(context_, delay);
        // Nothing cancels the timer, so its wait only ever ends by expiring.
        timer->async_wait([timer, fn = std::forward<F>(fn)](const std::error_code&) mutable { fn(); });
    }

    // True when called from the queue's own thread.
    bool isCurrent() const { return std::this_thread::get_id() == threadId_; }

    // The event loop, for sockets, timers and descriptors that deliver their events here.
    asio::io_context& context() { return context_; }

private:
    // The caller of sync() waits on this; the item signals when it has run, or when it is
    // destroyed unrun because the queue ended.
    class SyncSignal {
    public:
        void finish() {
            std::lock_guard lock(mutex_);
            finished_ = true;
            changed_.notify_all();
        }
        void wait() {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return finished_; });
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool finished_ = false;
    };
    class SyncDone {
    public:
        explicit SyncDone(std::shared_ptr<SyncSignal> signal) : signal_(std::move(signal)) {}
        SyncDone(SyncDone&&) noexcept = default;
        SyncDone& operator=(SyncDone&&) noexcept = default;
        SyncDone(const SyncDone&) = delete;
        SyncDone& operator=(const SyncDone&) = delete;
        ~SyncDone() { signal(); }
        void signal() {
            if (auto signal = std::exchange(signal_, nullptr)) signal->finish();
        }

    private:
        std::shared_ptr<SyncSignal> signal_;
    };

    asio::io_context context_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace kelmora
