#pragma once

#include "runtime/Cancelled.hpp"
#include "runtime/JobContext.hpp"

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kelmora {

namespace detail {

// The meeting point of one awaited operation and its waiting coroutine. Only the main thread
// touches it; other threads reach it through MainExecutor::post.
template <class T>
struct CompletionSlot {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::coroutine_handle<> waiter;
    std::optional<Value> value;
    std::exception_ptr failure;
    bool cancelled = false;  // the wait ends with Cancelled whatever the operation answers
    bool finished = false;

    // Called from a work item of its own, so resuming inline is safe.
    void finish() {
        finished = true;
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

template <class T>
using SlotPtr = std::shared_ptr<CompletionSlot<T>>;

}  // namespace detail

// Handed to the code that performs an awaited operation on another thread. Any thread may call
// resolve() or fail(); only the first answer counts, and an answer that arrives after the waiter
// was cancelled or destroyed does nothing. If every copy is dropped unanswered, the waiter fails
// with Cancelled, so a lost operation never hangs its job.
// The executor must outlive every Resolver.
template <class T>
class Resolver {
    using Slot = detail::CompletionSlot<T>;
    using Value = typename Slot::Value;

public:
    Resolver(detail::SlotPtr<T> slot, MainExecutor& executor)
        : answer_(std::make_shared<Answer>(std::move(slot), executor)) {}

    template <class... V>
    void resolve(V&&... value) const {
        answer_->give([v = Value(std::forward<V>(value)...)](Slot& slot) mutable { slot.value.emplace(std::move(v)); });
    }
    void fail(std::exception_ptr failure) const {
        answer_->give([failure](Slot& slot) { slot.failure = failure; });
    }

private:
    class Answer {
    public:
        Answer(detail::SlotPtr<T> slot, MainExecutor& executor) : slot_(std::move(slot)), executor_(executor) {
            executor_.operationStarted();
        }
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;
        ~Answer() {
            give([](Slot& slot) { slot.failure = std::make_exception_ptr(Cancelled()); });
        }

        template <class Fill>
        void give(Fill&& fill) {
            if (given_.exchange(true)) return;
            // The count drops inside the posted item: after post() returns, the main thread may
            // already have run it and dropped its executor, so this thread must not touch it.
            executor_.post([slot = slot_, fill = std::forward<Fill>(fill), &executor = executor_]() mutable {
                executor.operationFinished();
                if (slot->finished) return;
                if (!slot->cancelled) fill(*slot);
                slot->finish();
            });
        }

    private:
        detail::SlotPtr<T> slot_;
        MainExecutor& executor_;
        std::atomic<bool> given_{false};
    };

    std::shared_ptr<Answer> answer_;
};

// Awaits an operation that completes on another thread and resumes the coroutine on the main
// executor. g++ 12 may destroy a temporary in a co_await expression twice: when `start`
// captures anything that owns memory (shared_ptr, weak_ptr, strings), build the Completion as a
// named local and await that. `start` begins the operation with a Resolver and returns how to abort it (may be
// empty); the abort runs on the main thread when the job is cancelled during the wait, and the
// wait then ends at once with Cancelled.
template <class T>
class Completion {
    using Slot = detail::CompletionSlot<T>;

public:
    using Abort = std::function<void()>;
    using Start = std::function<Abort(Resolver<T>)>;

    explicit Completion(Start start) : start_(std::move(start)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() {
        if (slot_ && !slot_->finished) {
            slot_->finished = true;
            slot_->waiter = {};
        }
    }

    bool await_ready() const noexcept { return false; }

    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        context_ = h.promise().context();
        slot_ = std::make_shared<Slot>();
        if (context_->cancelled) {
            slot_->finished = true;
            slot_->failure = std::make_exception_ptr(Cancelled());
            return false;
        }
        slot_->waiter = h;
        Abort abort = start_(Resolver<T>(slot_, context_->executor));
        context_->interrupt = [weak = std::weak_ptr<Slot>(slot_), abort = std::move(abort),
                               &executor = context_->executor] {
            auto slot = weak.lock();
            if (!slot || slot->finished) return;
            slot->cancelled = true;
            slot->failure = std::make_exception_ptr(Cancelled());
            if (abort) abort();
            executor.post([slot] {
                if (!slot->finished) slot->finish();
            });
        };
        return true;
    }

    T await_resume() {
        context_->interrupt = nullptr;
        slot_->finished = true;
        if (slot_->failure) std::rethrow_exception(slot_->failure);
        if constexpr (!std::is_void_v<T>) return std::move(*slot_->value);
    }

private:
    Start start_;
    JobContextPtr context_;
    detail::SlotPtr<T> slot_;
};

}  // namespace kelmora
