#pragma once

#include "dispatch/SerialQueue.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace kelmora {

// Calls a handler on a serial queue whenever `period` passed without a touch(), again and again
// while nothing touches it: the safety net of work that normally runs on an event. A touch
// re-arms it once, so it costs nothing while the events keep coming.
//
// Threads: construct, cancel and destroy from any thread (from another thread than the queue's,
// cancel() waits until the queue processed it); touch() on the queue only. The timer must be
// destroyed before its queue; the handler must hold its owner weakly.
class IdleTimer {
public:
    IdleTimer(SerialQueue& queue, std::chrono::steady_clock::duration period, std::function<void()> handler);
    ~IdleTimer();  // cancels

    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

    void touch();
    // After this the handler is never called again. Idempotent.
    void cancel();

private:
    struct State;
    SerialQueue& queue_;
    std::shared_ptr<State> state_;
};

}  // namespace kelmora
