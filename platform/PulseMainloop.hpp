#pragma once

#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>

namespace kelmora {

// A threaded PulseAudio mainloop: its own thread runs every callback of the contexts and
// streams created on it, with the loop's lock held.
//
// Threads: construct, start and destroy from any thread but the loop's own, without holding
// the lock; signal() and waitUntil() only with the lock held (Lock).
class PulseMainloop {
public:
    // Holds the loop's lock for its scope; callbacks do not run meanwhile.
    class Lock {
    public:
        explicit Lock(PulseMainloop& loop) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

    private:
        pa_threaded_mainloop* loop_;
    };

    PulseMainloop() noexcept;
    PulseMainloop(const PulseMainloop&) = delete;
    PulseMainloop& operator=(const PulseMainloop&) = delete;
    PulseMainloop(PulseMainloop&& other) noexcept;
    PulseMainloop& operator=(PulseMainloop&& other) noexcept;
    ~PulseMainloop();

    explicit operator bool() const noexcept { return loop_ != nullptr; }
    pa_threaded_mainloop* get() const noexcept { return loop_; }
    pa_mainloop_api* api() const noexcept;

    // Starts the loop's thread; false when that failed.
    bool start() noexcept;
    // Ends the loop's thread; nothing runs on the loop afterwards.
    void stop() noexcept;

    // Wakes every waitUntil(); called by callbacks on the loop's thread.
    void signal() noexcept;
    static void signal(pa_threaded_mainloop* loop) noexcept;

    // Waits until `done` holds or `timeout` passed; returns `done()`. Lock held.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    static bool waitUntil(pa_threaded_mainloop* loop, const std::function<bool()>& done,
                          std::chrono::milliseconds timeout);

private:
    void release() noexcept;

    pa_threaded_mainloop* loop_ = nullptr;
    bool running_ = false;
};

}  // namespace kelmora
