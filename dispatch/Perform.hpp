#pragma once

#include "dispatch/SerialQueue.hpp"
#include "runtime/Completion.hpp"
#include "runtime/Task.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelmora {

namespace detail {

// Carries the result of a piece of work from the queue to its waiter. A result nobody takes
// any more (the waiter was cancelled) is handed back to the queue and released there, so that
// releasing it (closing a capture, say) never runs on the main thread.
template <class R>
class PerformedResult {
public:
    explicit PerformedResult(std::weak_ptr<SerialQueue> queue) : queue_(std::move(queue)) {}
    PerformedResult(const PerformedResult&) = delete;
    PerformedResult& operator=(const PerformedResult&) = delete;
    ~PerformedResult() {
        if (!value_) return;
        if (auto queue = queue_.lock(); queue && !queue->isCurrent()) {
            queue->async([leftover = std::make_shared<R>(std::move(*value_))] {});
        }
    }

    void set(R value) { value_.emplace(std::move(value)); }
    R take() { return std::move(*std::exchange(value_, std::nullopt)); }

private:
    std::weak_ptr<SerialQueue> queue_;
    std::optional<R> value_;
};

}  // namespace detail

// Runs `work` on `queue` and resumes the awaiting job on its main executor with the result or
// the exception. The work cannot be withdrawn: when the job is cancelled meanwhile, the wait
// ends at once with Cancelled, the work still runs to its end, and its result is released on
// the queue. `work` must be copyable and must hold what it touches by value.
//
// Main thread, inside a job; the queue is shared so that a late result can still find it.
template <class F, class R = std::invoke_result_t<F&>>
Task<R> perform(std::shared_ptr<SerialQueue> queue, F work) {
    auto result = std::make_shared<detail::PerformedResult<std::conditional_t<std::is_void_v<R>, bool, R>>>(queue);
    Completion<void> done([queue, work = std::move(work), result](Resolver<void> waiter) {
        queue->async([work, result, waiter]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    work();
                } else {
                    result->set(work());
                }
                waiter.resolve();
            } catch (...) {
                waiter.fail(std::current_exception());
            }
        });
        return Completion<void>::Abort{};
    });
    co_await done;
    if constexpr (!std::is_void_v<R>) co_return result->take();
}

}  // namespace kelmora
