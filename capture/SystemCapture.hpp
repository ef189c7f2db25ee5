#pragma once

#include "capture/CaptureBackend.hpp"
#include "capture/SilenceFiller.hpp"
#include "capture/audio_ring.h"
#include "dispatch/Beat.hpp"
#include "dispatch/SerialQueue.hpp"
#include "protocol/ErrorKind.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kelmora {

// Records everything the computer plays as one stereo mix of 32-bit floats into an audio ring,
// through the sound server's private capture device. The recording arrives on the stream's
// queue, the thread that serves the listeners: each delivery is written into the ring and fires
// the capture's beat there, so whoever reads the ring on that queue runs in the same wake-up.
// One capture per stream; when the sound server drops the recording, reconnect() records anew
// into the same ring. Callers hold it in a std::shared_ptr and never copy it.
//
// Threads: construct, start(), reconnect(), close() and repairStaleRedirect() on one thread at
// a time, never the main thread nor the beat's queue: they wait for the sound server and for
// the queue (the controller's capture queue runs them). The accessors on any thread while the
// capture is open. The ring is filled on the beat's queue from start() until close().
class SystemCapture {
public:
    // Prepares the capture on the desktop's sound server; throws SonosError when that fails,
    // leaving nothing behind.
    // `beatQueue` is the stream's queue; it must outlive the capture.
    SystemCapture(SerialQueue& beatQueue, bool muteLocal, int bufferMS, bool captureCurrentProcess);
    SystemCapture(std::unique_ptr<CaptureBackend> backend, SerialQueue& beatQueue, bool muteLocal, int bufferMS,
                  bool captureCurrentProcess);
    SystemCapture(const SystemCapture&) = delete;
    SystemCapture& operator=(const SystemCapture&) = delete;
    ~SystemCapture();

    // Starts delivery into the ring; throws SonosError.
    void start();
    // Records anew after the sound server dropped the recording (lost() not 0): everything on
    // the server is made again (a redirect too, after its repair), delivering into the same
    // ring at the same rate; until then silence keeps the ring's readers going. Throws
    // SonosError while the server is not back (a changed rate counts as not back), leaving the
    // capture ready for the next attempt, or for close().
    void reconnect();
    // Releases everything in a fixed order; the object stays valid but inert. Stop whatever
    // reads the ring first: the ring is destroyed here.
    void close() noexcept;

    int sampleRate() const noexcept { return sampleRate_; }
    audio_ring* ring() const noexcept { return ring_.get(); }
    // Fired on the beat's queue whenever frames were written into the ring; valid until the
    // capture is destroyed. Whoever sets its handler clears it before the capture closes.
    Beat& beat() noexcept { return beat_; }
    // Whether the recording is a native PipeWire stream (else the pulse protocol's).
    bool nativePipeWire() const noexcept { return backend_->nativePipeWire(); }
    // The sound server's error code once it dropped the recording (its connection or the
    // stream failed while the capture was open), else 0. Set the moment it is learnt.
    int lost() const noexcept { return lost_.load(); }
    // The ring's counters: frames written, and frames lost to a full ring; 0 once closed.
    std::uint64_t captured() const noexcept { return ring_ ? audio_ring_captured(ring_.get()) : 0; }
    std::uint64_t dropped() const noexcept { return ring_ ? audio_ring_dropped(ring_.get()) : 0; }

    // Throws the SonosError of a failed sound-server step with its status; status 0 passes.
    static void check(ErrorKind step, int status);

    // Undoes a redirect of the desktop's sound that a crashed run left on the sound server (every
    // capture does this as well). Without a sound server there is nothing to repair.
    static void repairStaleRedirect() noexcept;

private:
    struct RingDeleter {
        void operator()(audio_ring* ring) const noexcept { audio_ring_destroy(ring); }
    };

    void prepare(bool muteLocal, int bufferMS, bool captureCurrentProcess);
    // check(), except that a server that did not answer is said so, the step as the cause.
    void require(ErrorKind step, int status) const;
    // Undoes the steps made on the sound server, in reverse order, each only when made.
    void releaseServer() noexcept;

    std::unique_ptr<CaptureBackend> backend_;
    CaptureBackend::Tap tapSettings_;
    bool planar_ = false;
    bool tap_ = false;
    bool device_ = false;
    bool proc_ = false;
    bool running_ = false;
    int sampleRate_ = 0;
    Beat beat_;
    std::atomic<int> lost_{0};
    std::unique_ptr<audio_ring, RingDeleter> ring_;
    // While the recording is gone; goes before the ring.
    std::optional<SilenceFiller> silence_;
};

}  // namespace kelmora
