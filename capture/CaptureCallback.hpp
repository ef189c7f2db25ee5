#pragma once

#include "capture/audio_ring.h"
#include "platform/EventSignal.hpp"

#include <cstddef>
#include <span>

namespace kelmora {

// What the sound server hands over per delivery: one buffer of interleaved frames, or one
// buffer per channel.
struct CaptureBuffer {
    const void* data = nullptr;
    std::size_t bytes = 0;
};

// Copies deliveries of 32-bit float stereo into the ring and raises the frames-arrived signal,
// so that the encoder wakes on the capture's beat. It holds only the ring, the signal and the
// layout, never the capture object, so it stays valid exactly as long as the ring.
//
// Threads: call on the sound server's callback thread only (the ring's single producer); it
// neither allocates nor locks, and its one system call is raising the signal.
class CaptureCallback {
public:
    CaptureCallback() noexcept = default;
    // `framesArrived` may be null; it must outlive the callback.
    CaptureCallback(audio_ring* ring, bool planar, const EventSignal* framesArrived = nullptr) noexcept
        : ring_(ring), planar_(planar), framesArrived_(framesArrived) {}

    // Deliveries of any other shape than the layout's (two channel buffers for planar, one
    // interleaved buffer otherwise) are ignored.
    void operator()(std::span<const CaptureBuffer> buffers) const noexcept;

private:
    audio_ring* ring_ = nullptr;
    bool planar_ = false;
    const EventSignal* framesArrived_ = nullptr;
};

}  // namespace kelmora
