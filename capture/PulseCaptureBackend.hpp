#pragma once

#include "capture/CaptureBackend.hpp"
#include "capture/SinkRedirect.hpp"
#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"
#include "platform/PulseRequests.hpp"
#include "platform/PulseStream.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// Captures the default sink's monitor on the desktop's sound server (PulseAudio, or PipeWire
// through pipewire-pulse), as 32-bit float stereo at the sink's own rate. To take the sound
// away from the local output it redirects the output into a null sink (SinkRedirect) and records
// that sink's monitor instead. Every capture first repairs a redirect a crashed run left.
//
// Threads: every method on the capture's owner thread (the capture queue, never the main
// thread: the calls wait for the sound server); the callback runs on the mainloop's thread.
class PulseCaptureBackend final : public CaptureBackend {
public:
    PulseCaptureBackend() = default;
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

private:
    static void onReadable(pa_stream* stream, size_t bytes, void* callback);

    // Released in reverse order: the redirect and the requests before the stream, the context
    // and the loop.
    PulseMainloop loop_;
    PulseContext context_;
    std::optional<PulseRequests> requests_;
    PulseStream stream_;
    std::optional<SinkRedirect> redirect_;
    CaptureCallback callback_;
    Tap tap_;
    std::string realSink_;
    std::string recordSource_;
    std::uint32_t rate_ = 0;
};

}  // namespace kelmora
