#pragma once

#include <pipewire/thread-loop.h>

#include <chrono>
#include <functional>

namespace kelmora {

// A PipeWire thread loop: its own thread runs the main loop of the contexts made on it, and
// every callback of theirs runs there with the loop's lock held.
//
// Threads: construct, start, stop and destroy from any thread but the loop's own, without
// holding the lock; signal() and waitUntil() only with the lock held (Lock).
class PipeWireThreadLoop {
public:
    // Holds the loop's lock for its scope; callbacks do not run meanwhile.
    class Lock {
    public:
        explicit Lock(PipeWireThreadLoop& loop) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

    private:
        pw_thread_loop* loop_;
    };

    PipeWireThreadLoop() noexcept = default;
    // `name` names the thread (the kernel keeps 15 bytes).
    explicit PipeWireThreadLoop(const char* name) noexcept;
    PipeWireThreadLoop(const PipeWireThreadLoop&) = delete;
    PipeWireThreadLoop& operator=(const PipeWireThreadLoop&) = delete;
    PipeWireThreadLoop(PipeWireThreadLoop&& other) noexcept;
    PipeWireThreadLoop& operator=(PipeWireThreadLoop&& other) noexcept;
    ~PipeWireThreadLoop();

    explicit operator bool() const noexcept { return loop_ != nullptr; }
    pw_thread_loop* get() const noexcept { return loop_; }
    pw_loop* loop() const noexcept;

    // Starts the loop's thread; false when that failed.
    bool start() noexcept;
    // Ends the loop's thread; nothing runs on the loop afterwards.
    void stop() noexcept;

    // Wakes every waitUntil(); called by callbacks on the loop's thread.
    void signal() noexcept;
    // Waits until `done` holds or `timeout` passed; returns `done()`. Lock held.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    void release() noexcept;

    pw_thread_loop* loop_ = nullptr;
    bool running_ = false;
};

}  // namespace kelmora
