#pragma once

#include "capture/CaptureBackend.hpp"
#include "dispatch/RepeatingTimer.hpp"
#include "dispatch/SerialQueue.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelmora {

// A capture without a sound server: a timer on the stream's queue delivers a stereo sine (or
// silence) every 10 ms, as many frames as the clock says are due, like a real device. Given a
// `server` flag, it is a sound server that can go away: while the flag is false, a running
// recording is dropped (reported lost at its next delivery) and nothing can be prepared.
class ToneCaptureBackend final : public CaptureBackend {
public:
    struct Settings {
        double sampleRate = 48000;
        double frequency = 1000;
        float level = 0.5f;                               // 0 delivers nothing at all, as a tap that hears nothing
        int startStatus = 0;                              // not 0: the device refuses to start with this status
        std::shared_ptr<const std::atomic<bool>> server;  // none: always there
    };

    ToneCaptureBackend(Settings settings, SerialQueue& queue) : settings_(settings), queue_(queue) {}
    ~ToneCaptureBackend() override { stopDevice(); }

    int createTap(const Tap&) override;
    int readFormat(Format& format) override;
    int createDevice(int) override { return 0; }
    int registerCallback(CaptureCallback callback) override {
        callback_ = callback;
        return 0;
    }
    int startDevice() override;

    void stopDevice() noexcept override;
    void destroyCallback() noexcept override {}
    void destroyDevice() noexcept override {}
    void destroyTap() noexcept override {}

private:
    void deliver();

    Settings settings_;
    SerialQueue& queue_;
    CaptureCallback callback_;
    std::optional<RepeatingTimer> timer_;
    // On the queue only.
    std::chrono::steady_clock::time_point started_;
    std::uint64_t delivered_ = 0;
    bool dropped_ = false;
    std::vector<float> piece_;
};

}  // namespace kelmora
