#include "runtime/Job.hpp"

#include <utility>

namespace kelmora {

namespace {

// Drives one root task; its frame frees itself when the task has finished.
struct RootCoroutine {
    struct promise_type {
        // The coroutine's own arguments reach the promise, so the context is known before the
        // first await hands it down to the task.
        promise_type(const JobContextPtr& context, Task<void>&) : context_(context) {}
        JobContextPtr context_;
        const JobContextPtr& context() const { return context_; }
        RootCoroutine get_return_object() noexcept {
            context_->root = std::coroutine_handle<promise_type>::from_promise(*this);
            return {};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { context_->failure = std::current_exception(); }
    };
};

RootCoroutine drive(JobContextPtr context, Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        context->failure = std::current_exception();
    }
    context->done = true;
    context->interrupt = nullptr;
    context->root = {};
}

}  // namespace

void Job::cancel() {
    if (!context_ || context_->done || context_->cancelled) return;
    context_->cancelled = true;
    if (auto interrupt = std::exchange(context_->interrupt, nullptr)) interrupt();
}

Job spawn(MainExecutor& executor, Task<void> task) {
    auto context = std::make_shared<JobContext>(executor);
    executor.adoptJob(context);
    drive(context, std::move(task));
    return Job(context);
}

}  // namespace kelmora
