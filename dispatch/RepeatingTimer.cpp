#include "dispatch/RepeatingTimer.hpp"

#include <cassert>

namespace kelmora {

// Lives as long as the timer object or a pending wait holds it; touched only on the queue
// (after construction).
struct RepeatingTimer::State : std::enable_shared_from_this<State> {
    State(asio::io_context& context, std::chrono::steady_clock::duration period, std::function<void()> handler)
        : timer(context), period(period), handler(std::move(handler)) {}

    void arm() {
        timer.expires_at(deadline);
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
        // The next deadline still ahead on the grid; deadlines missed while late are skipped.
        auto now = std::chrono::steady_clock::now();
        deadline += period;
        if (deadline <= now) deadline += ((now - deadline) / period + 1) * period;
        arm();
    }

    void postpone() {
        if (cancelled || running) return;
        deadline = std::chrono::steady_clock::now() + period;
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
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now();
    std::function<void()> handler;
    bool running = false;
    bool cancelled = false;
};

RepeatingTimer::RepeatingTimer(SerialQueue& queue, std::chrono::steady_clock::duration period,
                               std::function<void()> handler)
    : queue_(queue), state_(std::make_shared<State>(queue.context(), period, std::move(handler))) {
    queue_.async([state = state_] {
        if (!state->cancelled) state->arm();
    });
}

RepeatingTimer::~RepeatingTimer() {
    cancel();
}

void RepeatingTimer::postpone() {
    assert(queue_.isCurrent());
    state_->postpone();
}

void RepeatingTimer::cancel() {
    if (queue_.isCurrent()) {
        state_->cancel();
    } else {
        queue_.sync([state = state_] { state->cancel(); });
    }
}

}  // namespace kelmora
