#pragma once

#include "capture/CaptureBackend.hpp"

#include <atomic>
#include <thread>

namespace kelmora {

// A capture without a sound server: a thread of its own delivers a stereo sine (or silence)
// in 10 ms pieces, paced by the clock like a real device.
class ToneCaptureBackend final : public CaptureBackend {
public:
    struct Settings {
        double sampleRate = 48000;
        double frequency = 1000;
        float level = 0.5f;   // 0 delivers nothing at all, as a tap that hears nothing
        int startStatus = 0;  // not 0: the device refuses to start with this status
    };

    explicit ToneCaptureBackend(Settings settings) : settings_(settings) {}
    ~ToneCaptureBackend() override { stopDevice(); }

    int createTap(const Tap&) override { return 0; }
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
    CaptureCallback callback_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace kelmora
