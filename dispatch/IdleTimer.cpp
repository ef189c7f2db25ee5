#include "dispatch/IdleTimer.hpp"

#include <cassert>

namespace kelmora {

// Lives as long as the timer object or a pending wait holds it; touched only on the queue
// (after construction).
struct IdleTimer::State : std::enable_shared_from_this<State> {
    State(asio::io_context& context, std::chrono::steady_clock::duration period, std::function<void()> handler)
        : timer(context), period(period), handler(std::move(handler)) {}

    void arm() {
        timer.expires_after(period);
        timer.async_wait([self = shared_from_this()](const std::error_code& error) { self->fire(error); });
    }

    void fire(const std::error_code& error) {
        if (error || cancelled) return;
        running = true;
        handler();
        running = false;
        if (cancelled) {
            handler = nullptr;
            return;
        }
        arm();
    }

    void cancel() {
        if (cancelled) return;
        cancelled = true;
        timer.cancel();
        // A handler that cancels its own timer is still running; fire() lets it go afterwards.
        if (!running) handler = nullptr;
    }

    asio::steady_timer timer;
    std::chrono::steady_clock::duration period;
    std::function<void()> handler;
    bool running = false;
    bool cancelled = false;
};

IdleTimer::IdleTimer(SerialQueue& queue, std::chrono::steady_clock::duration period, std::function<void()> handler)
    : queue_(queue), state_(std::make_shared<State>(queue.context(), period, std::move(handler))) {
    queue_.async([state = state_] {
        if (!state->cancelled) state->arm();
    });
}

IdleTimer::~IdleTimer() {
    cancel();
}

// Re-arming cancels the pending wait, whose handler then only sees the cancellation.
void IdleTimer::touch() {
    assert(queue_.isCurrent());
    if (!state_->cancelled && !state_->running) state_->arm();
}

void IdleTimer::cancel() {
    if (queue_.isCurrent()) {
        state_->cancel();
    } else {
        queue_.sync([state = state_] { state->cancel(); });
    }
}

}  // namespace kelmora
