#pragma once

#include "capture/CaptureBackend.hpp"
#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"
#include "platform/PulseStream.hpp"

#include <pulse/channelmap.h>
#include <pulse/def.h>
#include <pulse/volume.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// Captures the default sink's monitor on the desktop's sound server (PulseAudio, or PipeWire
// through pipewire-pulse). To take the sound away from the local output it does not mute the
// sink (that silences its monitor too) but redirects every stream into a null sink
// "kelmora_capture" and records that sink's monitor; the redirect is undone at teardown and,
// after a crash, by the next capture.
//
// Threads: every method on the capture's owner thread; the callback runs on the mainloop's
// thread.
class PulseCaptureBackend final : public CaptureBackend {
public:
    PulseCaptureBackend() = default;
    ~PulseCaptureBackend() override;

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
    struct Sink {
        std::uint32_t index = 0;
        std::uint32_t rate = 0;
        std::string monitor;
    };
    struct RestoreEntry {
        std::string name;
        pa_channel_map channelMap;
        pa_cvolume volume;
        std::optional<std::string> device;
        int mute;
    };

    // Each of these runs with the mainloop's lock held.
    int redirect(int sampleRate);
    void undoRedirect();
    int defaultSink(std::string& name);
    int findSink(const std::string& name, Sink& sink);
    int awaitSink(const std::string& name, Sink& sink);
    int setDefaultSink(const std::string& name);
    int moveStreams(std::uint32_t fromSink, const std::string& toSink, bool keepOwnProcess);
    int repairStaleRedirects();
    void saveRestoreEntries();
    void restoreRestoreEntries();
    void unloadModule(std::uint32_t module);
    void awaitQuiet();
    void awaitEvent(std::chrono::milliseconds timeout);

    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onReadable(pa_stream* stream, size_t bytes, void* callback);

    PulseMainloop loop_;
    PulseContext context_;
    PulseStream stream_;
    CaptureCallback callback_;
    Tap tap_;
    std::string realSink_;
    std::string recordSource_;
    std::uint32_t rate_ = 0;
    std::uint32_t module_ = 0;
    bool moduleLoaded_ = false;
    std::optional<std::vector<RestoreEntry>> savedEntries_;
    // Server events seen so far; guarded by the mainloop's lock.
    std::uint64_t events_ = 0;
};

}  // namespace kelmora
