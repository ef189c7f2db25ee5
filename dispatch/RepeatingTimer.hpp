#pragma once

#include "dispatch/SerialQueue.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace kelmora {

// Calls a handler on a serial queue at a fixed period, starting at once. Deadlines stay on the
// grid start + k × period, so late ticks do not add up to drift; a tick that comes so late that
// it missed further deadlines is followed by the next deadline still ahead, never by a burst
// of catch-up calls.
//
// Threads: construct, cancel and destroy from any thread. From the queue itself cancel()
// takes effect at once; from any other thread it waits until the queue has processed it, so
// that a handler call in progress has finished when it returns. The timer must be destroyed
// before its queue.
//
// The handler must hold its owner weakly: it is kept until the timer is cancelled.
class RepeatingTimer {
public:
    RepeatingTimer(SerialQueue& queue, std::chrono::steady_clock::duration period, std::function<void()> handler);
    ~RepeatingTimer();  // cancels

    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // After this the handler is never called again, even for a tick already due. Idempotent.
    void cancel();
    // Starts the grid anew one period from now, so a timer that serves as the safety net of work
    // done on events stays quiet while they come. Queue only; one re-arm of the timer.
    void postpone();

private:
    struct State;
    SerialQueue& queue_;
    std::shared_ptr<State> state_;
};

}  // namespace kelmora
