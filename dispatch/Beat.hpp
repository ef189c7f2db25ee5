#pragma once

#include "dispatch/SerialQueue.hpp"

#include <functional>

namespace kelmora {

// The pulse of a stream: whoever receives the captured audio on a serial queue fires it after
// each delivery, and the one handler that consumes the audio on the same queue runs right
// there, in the same wake-up, without a hand-over to another thread.
//
// Threads: the queue only (asserted): the handler is set, replaced and cleared there, and the
// beat is fired there. It must outlive every fire and be destroyed while nothing fires it.
class Beat {
public:
    explicit Beat(SerialQueue& queue) noexcept : queue_(queue) {}
    Beat(const Beat&) = delete;
    Beat& operator=(const Beat&) = delete;

    SerialQueue& queue() const noexcept { return queue_; }

    // Null clears it: a fire then does nothing.
    void setHandler(std::function<void()> handler);
    // Calls the handler, if any, at once.
    void fire() const;

private:
    SerialQueue& queue_;
    std::function<void()> handler_;
};

}  // namespace kelmora
