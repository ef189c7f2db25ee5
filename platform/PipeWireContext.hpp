#pragma once

#include <pipewire/context.h>
#include <pipewire/loop.h>
#include <pipewire/properties.h>

namespace kelmora {

// A PipeWire context on a main loop that must outlive it. Its streams run on a second loop,
// the data loop, which PipeWire starts a thread of its own for; stopDataThread() hands that
// loop to whichever thread the owner chooses to run it on.
//
// Threads: with the main loop's lock held, or while that loop does not run.
class PipeWireContext {
public:
    PipeWireContext() noexcept = default;
    // Takes `properties` (may be null); nothing when PipeWire cannot make a context.
    PipeWireContext(pw_loop* mainLoop, pw_properties* properties) noexcept;
    PipeWireContext(const PipeWireContext&) = delete;
    PipeWireContext& operator=(const PipeWireContext&) = delete;
    PipeWireContext(PipeWireContext&& other) noexcept;
    PipeWireContext& operator=(PipeWireContext&& other) noexcept;
    ~PipeWireContext();

    explicit operator bool() const noexcept { return context_ != nullptr; }
    pw_context* get() const noexcept { return context_; }

    // The loop that runs the context's streams.
    pw_loop* dataLoop() const noexcept;
    // Ends PipeWire's own thread of the data loop and waits for it; from then on nothing runs
    // the data loop until a thread enters it (pw_loop_enter) and iterates it.
    void stopDataThread() noexcept;

private:
    void release() noexcept;

    pw_context* context_ = nullptr;
};

}  // namespace kelmora
