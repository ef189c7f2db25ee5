#pragma once

#include "capture/audio_ring.h"
#include "dispatch/Beat.hpp"
#include "dispatch/RepeatingTimer.hpp"

#include <chrono>
#include <cstdint>

namespace kelmora {

// Keeps the readers of a ring going while nothing records into it: every 20 ms it writes as
// many frames of silence as the clock says are due since it began, and fires the beat, as a
// recording would. A stream to a speaker stays up that way while the sound server is away.
//
// Threads: construct and destroy anywhere but the beat's queue; destruction waits for a tick in
// progress. The ticks run on the beat's queue, where the filler is the ring's only producer
// while it exists.
class SilenceFiller {
public:
    SilenceFiller(audio_ring* ring, int sampleRate, const Beat& beat);
    SilenceFiller(const SilenceFiller&) = delete;
    SilenceFiller& operator=(const SilenceFiller&) = delete;

private:
    void tick();

    audio_ring* const ring_;
    const int sampleRate_;
    const Beat& beat_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::uint64_t written_ = 0;  // beat's queue only
    // Last: cancelled before the rest goes.
    RepeatingTimer timer_;
};

}  // namespace kelmora
