#pragma once

#include <pipewire/loop.h>

namespace kelmora {

// Makes the calling thread the one that runs a PipeWire loop (pw_loop_enter) for as long as
// it lives (pw_loop_leave): work that other threads hand to the loop then waits for this
// thread's next iteration instead of running on theirs. The thread watches fd() in an event
// loop of its own and calls iterate() whenever it is readable.
//
// Threads: made, used, moved and dropped on the thread that runs the loop.
class PipeWireLoopEntry {
public:
    PipeWireLoopEntry() noexcept = default;
    explicit PipeWireLoopEntry(pw_loop* loop) noexcept;
    PipeWireLoopEntry(const PipeWireLoopEntry&) = delete;
    PipeWireLoopEntry& operator=(const PipeWireLoopEntry&) = delete;
    PipeWireLoopEntry(PipeWireLoopEntry&& other) noexcept;
    PipeWireLoopEntry& operator=(PipeWireLoopEntry&& other) noexcept;
    ~PipeWireLoopEntry();

    pw_loop* get() const noexcept { return loop_; }
    // Readable while the loop has work.
    int fd() const noexcept;
    // Runs what is due without waiting; the number of sources served, or a negative errno.
    int iterate() noexcept;

private:
    void release() noexcept;

    pw_loop* loop_ = nullptr;
};

}  // namespace kelmora
