#pragma once

#include "platform/PulseContext.hpp"

#include <pulse/stream.h>

#include <chrono>

namespace kelmora {

// One playback or recording stream of a PulseContext. Dropping it detaches its callbacks and
// disconnects it, so no callback runs for it afterwards. On a threaded mainloop every state
// change wakes the loop's waiters; on any other loop the owner sets the state callback.
//
// Threads: as its context.
class PulseStream {
public:
    PulseStream() noexcept = default;
    PulseStream(PulseContext& context, const char* name, const pa_sample_spec& spec) noexcept;
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;
    PulseStream(PulseStream&& other) noexcept;
    PulseStream& operator=(PulseStream&& other) noexcept;
    ~PulseStream();

    explicit operator bool() const noexcept { return stream_ != nullptr; }
    pa_stream* get() const noexcept { return stream_; }

    // Threaded mainloop only. Waits until a connect call made the stream ready; 0 or the error
    // code.
    int awaitReady(PulseContext& context, std::chrono::milliseconds timeout);

private:
    void release() noexcept;

    pa_stream* stream_ = nullptr;
};

}  // namespace kelmora
