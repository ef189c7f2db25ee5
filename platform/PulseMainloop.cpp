/*
 * Runs a libpulse threaded mainloop and lets other threads wait for conditions that its callbacks
 * change. A waiter holds the lock, tests its condition and sleeps; a callback changes the data on
 * the loop's thread and calls signal(), after which the waiter tests again. start() and stop()
 * keep running_ in step with the thread, and release() stops the thread before it frees the loop.
 */
#include "platform/PulseMainloop.hpp"

#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <utility>

namespace kelmora {

PulseMainloop::Lock::Lock(PulseMainloop& loop) noexcept : loop_(loop.get()) {
    pa_threaded_mainloop_lock(loop_);
}

PulseMainloop::Lock::~Lock() {
    pa_threaded_mainloop_unlock(loop_);
}

PulseMainloop::PulseMainloop() noexcept : loop_(pa_threaded_mainloop_new()) {}

PulseMainloop::PulseMainloop(PulseMainloop&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), running_(std::exchange(other.running_, false)) {}

PulseMainloop& PulseMainloop::operator=(PulseMainloop&& other) noexcept {
    if (this != &other) {
        release();
        loop_ = std::exchange(other.loop_, nullptr);
        running_ = std::exchange(other.running_, false);
    }
    return *this;
}

PulseMainloop::~PulseMainloop() {
    release();
}

void PulseMainloop::release() noexcept {
    if (!loop_) return;
    stop();
    pa_threaded_mainloop_free(std::exchange(loop_, nullptr));
}

pa_mainloop_api* PulseMainloop::api() const noexcept {
    return pa_threaded_mainloop_get_api(loop_);
}

bool PulseMainloop::start() noexcept {
    if (!loop_) return false;
    if (!running_) running_ = pa_threaded_mainloop_start(loop_) == 0;
    return running_;
}

void PulseMainloop::stop() noexcept {
    // Clearing running_ here makes a repeated stop(), such as the one in release(), do nothing.
    if (loop_ && std::exchange(running_, false)) pa_threaded_mainloop_stop(loop_);
}

void PulseMainloop::signal() noexcept {
    signal(loop_);
}

void PulseMainloop::signal(pa_threaded_mainloop* loop) noexcept {
    pa_threaded_mainloop_signal(loop, 0);
}

namespace {

struct Deadline {
    pa_threaded_mainloop* loop;
    bool passed = false;
};

void onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
    auto* deadline = static_cast<Deadline*>(user);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->loop, 0);
}

}  // namespace

bool PulseMainloop::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return waitUntil(loop_, done, timeout);
}

bool PulseMainloop::waitUntil(pa_threaded_mainloop* loop, const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
    if (done()) return true;
    Deadline deadline{loop};
    timeval when{};
    pa_gettimeofday(&when);
    // libpulse counts in microseconds: a timeout of 250 ms adds 250 * 1000 = 250000.
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
    pa_mainloop_api* loopApi = pa_threaded_mainloop_get_api(loop);
    pa_time_event* timer = loopApi->time_new(loopApi, &when, onDeadline, &deadline);
    // A signal does not say what changed, so both conditions are tested again after each wake-up.
    // The wait releases the lock, which lets the callbacks run.
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(loop);
    // The timer holds a pointer to `deadline` on this stack, so it must be freed before returning.
    loopApi->time_free(timer);
    // One last test lets a condition that came true together with the deadline count as success.
    return done();
}

}  // namespace kelmora
