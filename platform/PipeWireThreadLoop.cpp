/*
 * Pairs a pw_thread_loop with a flag for whether its thread was started, so repeated start or stop
 * calls do nothing more. A callback changes some state and calls signal(); a thread that holds
 * Lock sleeps in waitUntil() and tests its condition again after each wake-up.
 */
#include "platform/PipeWireThreadLoop.hpp"

#include "platform/PipeWireLibrary.hpp"

#include <ctime>
#include <utility>

namespace kelmora {

PipeWireThreadLoop::Lock::Lock(PipeWireThreadLoop& loop) noexcept : loop_(loop.get()) {
    pw_thread_loop_lock(loop_);
}

PipeWireThreadLoop::Lock::~Lock() {
    pw_thread_loop_unlock(loop_);
}

PipeWireThreadLoop::PipeWireThreadLoop(const char* name) noexcept {
    initializePipeWire();
    loop_ = pw_thread_loop_new(name, nullptr);
}

PipeWireThreadLoop::PipeWireThreadLoop(PipeWireThreadLoop&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), running_(std::exchange(other.running_, false)) {}

PipeWireThreadLoop& PipeWireThreadLoop::operator=(PipeWireThreadLoop&& other) noexcept {
    if (this != &other) {
        release();
        loop_ = std::exchange(other.loop_, nullptr);
        running_ = std::exchange(other.running_, false);
    }
    return *this;
}

PipeWireThreadLoop::~PipeWireThreadLoop() {
    release();
}

void PipeWireThreadLoop::release() noexcept {
    if (!loop_) return;
    // The thread must have ended before the loop it runs is destroyed.
    stop();
    pw_thread_loop_destroy(std::exchange(loop_, nullptr));
}

pw_loop* PipeWireThreadLoop::loop() const noexcept {
    return loop_ ? pw_thread_loop_get_loop(loop_) : nullptr;
}

bool PipeWireThreadLoop::start() noexcept {
    if (!loop_) return false;
    if (!running_) running_ = pw_thread_loop_start(loop_) == 0;
    return running_;
}

void PipeWireThreadLoop::stop() noexcept {
    if (loop_ && std::exchange(running_, false)) pw_thread_loop_stop(loop_);
}

void PipeWireThreadLoop::signal() noexcept {
    pw_thread_loop_signal(loop_, false);
}

bool PipeWireThreadLoop::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    timespec deadline{};
    // The deadline is absolute and taken once, so wake-ups that leave the condition false do not
    // lengthen the wait: with 500 ms, a signal after 200 ms leaves 300.
    pw_thread_loop_get_time(loop_, &deadline, std::chrono::nanoseconds(timeout).count());
    while (!done()) {
        // The wait gives up the lock while it sleeps, which lets callbacks run, and holds it again
        // before done() is called. On a timeout done() gets one last look, since it may have just
        // come true.
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) return done();
    }
    return true;
}

}  // namespace kelmora
