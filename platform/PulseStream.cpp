#include "platform/PulseStream.hpp"

#include <pulse/def.h>

#include <utility>

namespace kelmora {

namespace {

void onStateChange(pa_stream*, void* loop) {
    PulseMainloop::signal(static_cast<pa_threaded_mainloop*>(loop));
}

}  // namespace

PulseStream::PulseStream(PulseContext& context, const char* name, const pa_sample_spec& spec) noexcept
    : stream_(pa_stream_new(context.get(), name, &spec, nullptr)) {
    if (stream_ && context.loop()) pa_stream_set_state_callback(stream_, onStateChange, context.loop());
}

PulseStream::PulseStream(PulseStream&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

PulseStream& PulseStream::operator=(PulseStream&& other) noexcept {
    if (this != &other) {
        release();
        stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
}

PulseStream::~PulseStream() {
    release();
}

void PulseStream::release() noexcept {
    if (!stream_) return;
    // Callbacks come off before the disconnect, because disconnecting changes the state and would
    // otherwise call back for a stream that is being dropped.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    // An unconnected, failed or terminated stream has no connection to end and only loses its
    // reference.
    if (state == PA_STREAM_CREATING || state == PA_STREAM_READY) pa_stream_disconnect(stream_);
    pa_stream_unref(std::exchange(stream_, nullptr));
}

int PulseStream::awaitReady(PulseContext& context, std::chrono::milliseconds timeout) {
    // Failed and terminated streams count as settled too, so a refused connect ends the wait at
    // once instead of using up the timeout.
    const auto settled = [this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state != PA_STREAM_UNCONNECTED && state != PA_STREAM_CREATING;
    };
    if (!PulseMainloop::waitUntil(context.loop(), settled, timeout)) return PA_ERR_TIMEOUT;
    return pa_stream_get_state(stream_) == PA_STREAM_READY ? 0 : context.error();
}

}  // namespace kelmora
