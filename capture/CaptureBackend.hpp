#pragma once

#include "capture/CaptureCallback.hpp"

#include <cstdint>

namespace kelmora {

// The sound-server side of a system capture, one step per call, so that SystemCapture keeps
// the order, the checks and the teardown to itself. Every step that can fail returns 0 or the
// server's error code; the destroy steps are only called for steps that succeeded.
//
// Threads: the capture's owner thread; only the registered callback runs elsewhere, on the
// beat's queue.
class CaptureBackend {
public:
    // What to record: the mix of every process, optionally without this one's own streams,
    // and optionally taken away from the local output while recorded.
    struct Tap {
        bool muteLocal = false;
        bool excludeCurrentProcess = false;
    };

    // The recorded stream's sample format, in the terms of a linear-PCM stream description.
    struct Format {
        static constexpr std::uint32_t linearPCM = 0x6c70636d;  // 'lpcm'
        static constexpr std::uint32_t isFloat = 0x1;
        static constexpr std::uint32_t isBigEndian = 0x2;
        static constexpr std::uint32_t isNonInterleaved = 0x20;

        double sampleRate = 0;
        std::uint32_t formatID = 0;
        std::uint32_t formatFlags = 0;
        std::uint32_t bytesPerFrame = 0;
        std::uint32_t channelsPerFrame = 0;
        std::uint32_t bitsPerChannel = 0;
    };

    CaptureBackend() = default;
    CaptureBackend(const CaptureBackend&) = delete;
    CaptureBackend& operator=(const CaptureBackend&) = delete;
    virtual ~CaptureBackend() = default;

    virtual int createTap(const Tap& tap) = 0;
    virtual int readFormat(Format& format) = 0;
    // The private device the tap is recorded through, at the tap's rate.
    virtual int createDevice(int sampleRate) = 0;
    virtual int registerCallback(CaptureCallback callback) = 0;
    virtual int startDevice() = 0;

    virtual void stopDevice() noexcept = 0;
    virtual void destroyCallback() noexcept = 0;
    virtual void destroyDevice() noexcept = 0;
    virtual void destroyTap() noexcept = 0;

    // Whether the recording is a native PipeWire stream (else the pulse protocol's).
    virtual bool nativePipeWire() const noexcept { return false; }
    // Whether a step's error code means that the sound server did not answer in time.
    virtual bool unanswered(int) const noexcept { return false; }
};

}  // namespace kelmora
