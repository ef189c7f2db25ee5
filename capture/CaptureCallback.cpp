/*
 * Checks the shape of each delivery, passes its bytes to the ring as stereo frames and then wakes
 * the reader, while a lost recording goes into a shared atomic.
 */
#include "capture/CaptureCallback.hpp"

#include <algorithm>

namespace kelmora {

void CaptureCallback::operator()(std::span<const CaptureBuffer> buffers) const noexcept {
    if (!ring_) return;
    if (planar_) {
        if (buffers.size() != 2 || !buffers[0].data || !buffers[1].data) return;
        // The shorter channel decides: 4096 and 4000 bytes give 1000 frames.
        const std::size_t frames = std::min(buffers[0].bytes, buffers[1].bytes) / sizeof(float);
        audio_ring_write(ring_, static_cast<const float*>(buffers[0].data), static_cast<const float*>(buffers[1].data),
                         frames);
    } else {
        if (buffers.size() != 1 || !buffers[0].data) return;
        audio_ring_write(ring_, static_cast<const float*>(buffers[0].data), nullptr,
                         buffers[0].bytes / (2 * sizeof(float)));
    }
    // Comes after the write, so that the beat's handler finds the new frames.
    if (beat_) beat_->fire();
}

void CaptureCallback::reportLoss(int status) const noexcept {
    int none = 0;
    if (loss_) loss_->compare_exchange_strong(none, status);
}

}  // namespace kelmora
