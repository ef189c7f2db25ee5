#pragma once

#include "capture/CaptureBackend.hpp"
#include "capture/CaptureRecorder.hpp"
#include "capture/SinkRedirect.hpp"
#include "dispatch/SerialQueue.hpp"
#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"
#include "platform/PulseRequests.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kelmora {

// Captures the default sink's monitor on the desktop's sound server (PulseAudio, or PipeWire
// with its pulse protocol), as 32-bit float stereo at the sink's own rate. To take the sound
// away from the local output it redirects the output into a null sink (SinkRedirect) and records
// that sink's monitor instead. Every capture first repairs a redirect a crashed run left.
//
// The control side (sinks, default, moves, restore entries, repair) speaks the pulse protocol
// on a threaded mainloop of its own, which sleeps while the capture runs. The recording is a
// native PipeWire stream where PipeWire serves (PipeWireRecorder), else a libpulse stream
// (PulseRecorder); either delivers on the beat queue's thread. Where PipeWire cannot be
// reached natively, the libpulse stream records through its pulse protocol instead.
//
// Threads: every method on the capture's owner thread (the capture queue, never the main
// thread nor the beat's queue: the calls wait for the sound server); the callback runs on the
// beat's queue.
class PulseCaptureBackend final : public CaptureBackend {
public:
    explicit PulseCaptureBackend(SerialQueue& beatQueue) : beatQueue_(beatQueue) {}
    ~PulseCaptureBackend() override;

    // Connects on its own and repairs stale redirects; 0 or the server's error code.
    static int repairStaleRedirects();

    int createTap(const Tap& tap) override;
    int readFormat(Format& format) override;
    int createDevice(int sampleRate) override;
    int registerCallback(CaptureCallback callback) override;
    int startDevice() override;

    void stopDevice() noexcept override;
    void destroyCallback() noexcept override;
    void destroyDevice() noexcept override;
    void destroyTap() noexcept override;

    bool nativePipeWire() const noexcept override { return nativePipeWire_; }
    // PulseAudio's timeout, and the native recording's.
    bool unanswered(int status) const noexcept override;

private:
    SerialQueue& beatQueue_;
    // Released in reverse order: the recorder and the redirect before the requests, the context
    // and the loop.
    PulseMainloop loop_;
    PulseContext context_;
    std::optional<PulseRequests> requests_;
    std::optional<SinkRedirect> redirect_;
    std::unique_ptr<CaptureRecorder> recorder_;
    Tap tap_;
    std::string realSink_;
    CaptureRecorder::Target target_;
    // The server's cookie where PipeWire serves the pulse protocol.
    std::optional<std::uint32_t> pipeWireCookie_;
    bool nativePipeWire_ = false;
    bool recordingEntryExisted_ = true;
};

}  // namespace kelmora
