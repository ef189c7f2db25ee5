#pragma once

#include "capture/audio_ring.h"
#include "dispatch/Beat.hpp"

#include <atomic>
#include <cstddef>
#include <span>

namespace kelmora {

// What the sound server hands over per delivery: one buffer of interleaved frames, or one
// buffer per channel.
struct CaptureBuffer {
    const void* data = nullptr;
    std::size_t bytes = 0;
};

// Copies deliveries of 32-bit float stereo into the ring and fires the stream's beat, so that
// the encoder runs in the same wake-up; and notes when the sound server dropped the recording.
// It holds only the ring, the beat, the loss and the layout, never the capture object, so it
// stays valid exactly as long as the ring.
//
// Threads: deliveries on the beat's queue only, where the sound server's deliveries arrive (the
// ring's single producer); up to the beat's handler they neither allocate, lock nor call the
// system. reportLoss() on any thread.
class CaptureCallback {
public:
    CaptureCallback() noexcept = default;
    // `beat` and `loss` may be null; they must outlive the callback.
    CaptureCallback(audio_ring* ring, bool planar, const Beat* beat = nullptr,
                    std::atomic<int>* loss = nullptr) noexcept
        : ring_(ring), planar_(planar), beat_(beat), loss_(loss) {}

    // Deliveries of any other shape than the layout's (two channel buffers for planar, one
    // interleaved buffer otherwise) are ignored.
    void operator()(std::span<const CaptureBuffer> buffers) const noexcept;
    // The sound server ended the recording (its connection or the stream failed) with this
    // error code (not 0); the first report is kept.
    void reportLoss(int status) const noexcept;

private:
    audio_ring* ring_ = nullptr;
    bool planar_ = false;
    const Beat* beat_ = nullptr;
    std::atomic<int>* loss_ = nullptr;
};

}  // namespace kelmora
