#pragma once

#include "platform/PipeWireContext.hpp"

#include <pipewire/core.h>
#include <spa/utils/hook.h>

#include <memory>

namespace kelmora {

// The connection of a PipeWire context to the server libpipewire finds by itself
// (PIPEWIRE_REMOTE, or the session's socket). One listener may be attached; dropping the core
// detaches it and disconnects, so no event of the core comes afterwards.
//
// Threads: with the context's main-loop lock held, or while that loop does not run.
class PipeWireCore {
public:
    PipeWireCore() noexcept = default;
    // Connects at once; nothing (and errno set) when there is no server to connect to.
    explicit PipeWireCore(PipeWireContext& context) noexcept;
    PipeWireCore(const PipeWireCore&) = delete;
    PipeWireCore& operator=(const PipeWireCore&) = delete;
    PipeWireCore(PipeWireCore&& other) noexcept;
    PipeWireCore& operator=(PipeWireCore&& other) noexcept;
    ~PipeWireCore();

    explicit operator bool() const noexcept { return core_ != nullptr; }
    pw_core* get() const noexcept { return core_; }

    // Attaches the one listener; `events` and `data` must outlive the core.
    void listen(const pw_core_events& events, void* data);
    // Asks the server for a done event; returns its sequence number (negative: an error).
    int sync() noexcept;

private:
    void release() noexcept;

    pw_core* core_ = nullptr;
    // On the heap, so that moving the core leaves the hook where PipeWire's list points.
    std::unique_ptr<spa_hook> listener_;
};

}  // namespace kelmora
