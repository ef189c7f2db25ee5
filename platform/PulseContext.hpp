#pragma once

#include "platform/PulseMainloop.hpp"
#include "platform/PulseOperation.hpp"

#include <pulse/context.h>

#include <chrono>
#include <string>

namespace kelmora {

// A connection to the sound server that libpulse finds by itself (PULSE_SERVER, the session's
// socket), on a mainloop that must outlive it. On a threaded mainloop every state change wakes
// the loop's waiters; on any other loop the owner sets the state callback and connects itself.
//
// Threads: with the threaded mainloop's lock held, or after the loop stopped; on another loop,
// that loop's thread.
class PulseContext {
public:
    PulseContext() noexcept = default;
    PulseContext(PulseMainloop& loop, const char* applicationName) noexcept;
    PulseContext(pa_mainloop_api* loop, const char* applicationName) noexcept;
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;
    PulseContext(PulseContext&& other) noexcept;
    PulseContext& operator=(PulseContext&& other) noexcept;
    ~PulseContext();

    explicit operator bool() const noexcept { return context_ != nullptr; }
    pa_context* get() const noexcept { return context_; }
    // The threaded mainloop; none on another loop.
    pa_threaded_mainloop* loop() const noexcept { return loop_; }

    // Threaded mainloop only. Connects without spawning a server; 0 or the error code.
    int connect(std::chrono::milliseconds timeout);
    bool ready() const noexcept;
    // The address of the server it is connected to; empty before that.
    std::string server() const;
    // The last error of the connection, never 0: what a failed call reports.
    int error() const noexcept;
    // Threaded mainloop only. Waits until `operation` (a request just made, or null when making it failed) finished;
    // 0, or the error code when it failed, the connection broke or the time ran out.
    int await(PulseOperation operation, std::chrono::milliseconds timeout);

private:
    void release() noexcept;

    pa_context* context_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
};

}  // namespace kelmora
