/*
 * Suspends a job until the executor's timer or a cancellation wakes it. Both routes end in wake(),
 * and await_resume() then tells them apart by the cancelled flag in the shared state.
 */
#include "runtime/Sleep.hpp"

#include "runtime/Cancelled.hpp"

#include <memory>

namespace kelmora {

namespace {

// Waits on the executor's own timer, so a virtual clock can run it in no real time.
class SleepAwaiter {
    struct State {
        std::coroutine_handle<> waiter;
        bool cancelled = false;
    };

public:
    explicit SleepAwaiter(MainExecutor::Duration delay) : delay_(delay) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter() {
        // When the frame is destroyed mid-sleep, this keeps a pending wake from resuming it.
        if (state_) state_->waiter = {};
    }

    bool await_ready() const noexcept { return false; }

    template <class P> bool await_suspend(std::coroutine_handle<P> h) {
        context_ = h.promise().context();
        state_ = std::make_shared<State>();
        if (context_->cancelled) {
            state_->cancelled = true;
            // False resumes the coroutine at once, so await_resume() throws without a timer being
            // set.
            return false;
        }
        state_->waiter = h;
        auto& executor = context_->executor;
        executor.postAfter(delay_, [weak = std::weak_ptr<State>(state_)] { wake(weak); });
        context_->interrupt = [weak = std::weak_ptr<State>(state_), &executor] {
            // The flag is set before the post, so if the timer fires first the sleep still ends
            // with Cancelled.
            if (auto state = weak.lock()) state->cancelled = true;
            executor.post([weak] { wake(weak); });
        };
        return true;
    }

    void await_resume() {
        context_->interrupt = nullptr;
        if (state_->cancelled) throw Cancelled();
    }

private:
    static void wake(const std::weak_ptr<State>& weak) {
        auto state = weak.lock();
        if (!state) return;
        // Emptying the handle before resuming lets the later of the two wakes find nothing to
        // resume.
        if (auto h = std::exchange(state->waiter, {})) h.resume();
    }

    MainExecutor::Duration delay_;
    JobContextPtr context_;
    std::shared_ptr<State> state_;
};

}  // namespace

Task<void> sleepFor(MainExecutor::Duration delay) {
    co_await SleepAwaiter(delay);
}

}  // namespace kelmora
