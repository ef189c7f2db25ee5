#pragma once

#include "capture/CaptureRecorder.hpp"
#include "dispatch/SerialQueue.hpp"

#include <memory>

namespace kelmora {

// Records a source of the sound server through libpulse, with 10 ms fragments, on the beat
// queue's own event loop (PulseQueueLoop): a connection of its own whose fragments arrive on
// the queue's thread and are handed on there, one wake-up each, with no libpulse thread.
//
// Threads: see CaptureRecorder. Its libpulse objects live on the queue only.
class PulseRecorder final : public CaptureRecorder {
public:
    explicit PulseRecorder(SerialQueue& queue);
    ~PulseRecorder() override;

    int open(const Target& target, CaptureCallback callback) override;
    int start() override;
    void stop() noexcept override;

private:
    struct State;

    int cork(bool corked);

    SerialQueue& queue_;
    // Made, used and released on the queue.
    std::unique_ptr<State> state_;
};

}  // namespace kelmora
