#pragma once

#include "capture/CaptureCallback.hpp"

#include <cstdint>
#include <string>

namespace kelmora {

// The recording half of a capture: the stream that takes a sink's monitor from the sound
// server and delivers it on the stream's beat queue. Dropping it ends the stream; no delivery
// and no loss report follow.
//
// Threads: every method on the capture's owner thread, never the beat's queue (they wait for
// it and for the sound server); the callback's deliveries run on the beat's queue.
class CaptureRecorder {
public:
    struct Target {
        std::string sink;     // the sink whose monitor is recorded
        std::string monitor;  // that monitor's source name
        std::uint32_t rate = 0;
    };

    CaptureRecorder() = default;
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;
    virtual ~CaptureRecorder() = default;

    // Connects the stream as 32-bit float interleaved stereo at the target's rate, not yet
    // delivering; 0 or the server's error code. Once open, a failure of the stream or of its
    // connection is reported to the callback.
    virtual int open(const Target& target, CaptureCallback callback) = 0;
    // Starts the deliveries; 0 or the server's error code.
    virtual int start() = 0;
    virtual void stop() noexcept = 0;
};

}  // namespace kelmora
