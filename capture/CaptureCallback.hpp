#pragma once

#include "capture/audio_ring.h"

#include <cstddef>
#include <span>

namespace kelmora {

// What the sound server hands over per delivery: one buffer of interleaved frames, or one
// buffer per channel.
struct CaptureBuffer {
    const void* data = nullptr;
    std::size_t bytes = 0;
};

// Copies deliveries of 32-bit float stereo into the ring. It holds only the ring and the
// layout, never the capture object, so it stays valid exactly as long as the ring.
//
// Threads: call on the sound server's callback thread only (the ring's single producer); it
// neither allocates, locks nor calls the system.
class CaptureCallback {
public:
    CaptureCallback() noexcept = default;
    CaptureCallback(audio_ring* ring, bool planar) noexcept : ring_(ring), planar_(planar) {}

    // Deliveries of any other shape than the layout's (two channel buffers for planar, one
    // interleaved buffer otherwise) are ignored.
    void operator()(std::span<const CaptureBuffer> buffers) const noexcept;

private:
    audio_ring* ring_ = nullptr;
    bool planar_ = false;
};

}  // namespace kelmora
