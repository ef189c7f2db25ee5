#pragma once

#include "platform/PipeWireCore.hpp"

#include <pipewire/properties.h>
#include <pipewire/stream.h>
#include <spa/utils/hook.h>

#include <memory>

namespace kelmora {

// One stream of a PipeWire core, with one listener. Dropping it destroys the stream
// (disconnecting it) and with it the listener, so no event of it comes afterwards.
//
// Threads: with the main-loop lock held, or while that loop does not run; the process event of
// a stream connected with PW_STREAM_FLAG_RT_PROCESS comes on whatever thread runs the data loop.
class PipeWireStream {
public:
    PipeWireStream() noexcept = default;
    // Takes `properties`; nothing (and errno set) when PipeWire cannot make the stream.
    PipeWireStream(PipeWireCore& core, const char* name, pw_properties* properties) noexcept;
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;
    PipeWireStream(PipeWireStream&& other) noexcept;
    PipeWireStream& operator=(PipeWireStream&& other) noexcept;
    ~PipeWireStream();

    explicit operator bool() const noexcept { return stream_ != nullptr; }
    pw_stream* get() const noexcept { return stream_; }

    // Attaches the one listener; `events` and `data` must outlive the stream.
    void listen(const pw_stream_events& events, void* data);

private:
    void release() noexcept;

    pw_stream* stream_ = nullptr;
    // On the heap, so that moving the stream leaves the hook where PipeWire's list points.
    std::unique_ptr<spa_hook> listener_;
};

}  // namespace kelmora
