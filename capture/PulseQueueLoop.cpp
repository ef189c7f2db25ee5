#include "capture/PulseQueueLoop.hpp"

#include <sys/time.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <system_error>

namespace kelmora {

namespace {

using Clock = std::chrono::steady_clock;

// libpulse marks a time given on the monotonic clock (CLOCK_MONOTONIC, the steady clock here)
// with this bit in tv_usec; a time without it is on the wall clock.
constexpr suseconds_t monotonicFlag = suseconds_t{1} << 30;

Clock::time_point deadlineOf(const timeval& when) {
    if (when.tv_usec & monotonicFlag) {
        return Clock::time_point(std::chrono::seconds(when.tv_sec) +
                                 std::chrono::microseconds(when.tv_usec & ~monotonicFlag));
    }
    const auto wallTime =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(when.tv_sec) + std::chrono::microseconds(when.tv_usec)));
    return Clock::now() + (wallTime - std::chrono::system_clock::now());
}

}  // namespace

// A watched descriptor (libpulse's own; never closed here). Each wanted direction has at most
// one wait pending; the wait holds the event, so a callback that frees it finishes safely.
struct PulseQueueLoop::IoEvent : std::enable_shared_from_this<IoEvent> {
    IoEvent(PulseQueueLoop& loop, int fd, pa_io_event_flags_t wanted, pa_io_event_cb_t callback, void* userdata)
        : loop(loop),
          descriptor(loop.queue_.context(), fd),
          fd(fd),
          wanted(wanted),
          callback(callback),
          userdata(userdata) {}

    pa_io_event* handle() { return reinterpret_cast<pa_io_event*>(this); }

    void arm() {
        if (freed) return;
        if ((wanted & PA_IO_EVENT_INPUT) && !reading) {
            reading = true;
            descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                  [self = shared_from_this()](const std::error_code& error) {
                                      self->reading = false;
                                      self->ready(PA_IO_EVENT_INPUT, error);
                                  });
        }
        if ((wanted & PA_IO_EVENT_OUTPUT) && !writing) {
            writing = true;
            descriptor.async_wait(asio::posix::stream_descriptor::wait_write,
                                  [self = shared_from_this()](const std::error_code& error) {
                                      self->writing = false;
                                      self->ready(PA_IO_EVENT_OUTPUT, error);
                                  });
        }
    }

    // A direction no longer wanted still has its wait pending; its completion is ignored.
    void ready(pa_io_event_flags_t direction, const std::error_code& error) {
        if (freed || error == asio::error::operation_aborted) return;
        if (wanted & direction) {
            const auto events = static_cast<pa_io_event_flags_t>(direction | (error ? PA_IO_EVENT_ERROR : 0));
            callback(loop.api(), handle(), fd, events, userdata);
        }
        arm();
    }

    void free() {
        discard();
        if (destroy) destroy(loop.api(), handle(), userdata);
    }

    // Ends the pending waits and the registration, leaving the descriptor open.
    void discard() {
        freed = true;
        descriptor.release();
    }

    PulseQueueLoop& loop;
    asio::posix::stream_descriptor descriptor;
    const int fd;
    pa_io_event_flags_t wanted;
    const pa_io_event_cb_t callback;
    void* const userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool reading = false;
    bool writing = false;
    bool freed = false;
};

// A one-shot timer; libpulse re-arms it from its callback when it wants it again. Every arming
// starts a new generation, so that the completion of a wait it replaced does nothing.
struct PulseQueueLoop::TimeEvent : std::enable_shared_from_this<TimeEvent> {
    TimeEvent(PulseQueueLoop& loop, pa_time_event_cb_t callback, void* userdata)
        : loop(loop), timer(loop.queue_.context()), callback(callback), userdata(userdata) {}

    pa_time_event* handle() { return reinterpret_cast<pa_time_event*>(this); }

    void restart(const timeval* next) {
        ++generation;
        timer.cancel();
        if (!next || freed) return;
        when = *next;
        timer.expires_at(deadlineOf(when));
        timer.async_wait([self = shared_from_this(), armed = generation](const std::error_code& error) {
            if (!error && !self->freed && armed == self->generation) self->fire();
        });
    }

    void fire() {
        ++generation;
        const timeval due = when;
        callback(loop.api(), handle(), &due, userdata);
    }

    void free() {
        discard();
        if (destroy) destroy(loop.api(), handle(), userdata);
    }

    void discard() {
        freed = true;
        ++generation;
        timer.cancel();
    }

    PulseQueueLoop& loop;
    asio::steady_timer timer;
    const pa_time_event_cb_t callback;
    void* const userdata;
    pa_time_event_destroy_cb_t destroy = nullptr;
    timeval when{};
    unsigned generation = 0;
    bool freed = false;
};

// Runs on every turn of the queue while enabled, as libpulse's own loop runs it once per
// iteration: one posted item at a time, posted again after each run.
struct PulseQueueLoop::DeferEvent : std::enable_shared_from_this<DeferEvent> {
    DeferEvent(PulseQueueLoop& loop, pa_defer_event_cb_t callback, void* userdata)
        : loop(loop), callback(callback), userdata(userdata) {}

    pa_defer_event* handle() { return reinterpret_cast<pa_defer_event*>(this); }

    void enable(bool on) {
        enabled = on;
        post();
    }

    void post() {
        if (posted || freed || !enabled) return;
        posted = true;
        loop.queue_.async([self = shared_from_this()] {
            self->posted = false;
            if (self->freed || !self->enabled) return;
            self->callback(self->loop.api(), self->handle(), self->userdata);
            self->post();
        });
    }

    void free() {
        discard();
        if (destroy) destroy(loop.api(), handle(), userdata);
    }

    void discard() { freed = true; }

    PulseQueueLoop& loop;
    const pa_defer_event_cb_t callback;
    void* const userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool enabled = true;
    bool posted = false;
    bool freed = false;
};

PulseQueueLoop::PulseQueueLoop(SerialQueue& queue) : queue_(queue) {
    assert(queue_.isCurrent());
    api_.userdata = this;
    api_.io_new = ioNew;
    api_.io_enable = ioEnable;
    api_.io_free = ioFree;
    api_.io_set_destroy = ioSetDestroy;
    api_.time_new = timeNew;
    api_.time_restart = timeRestart;
    api_.time_free = timeFree;
    api_.time_set_destroy = timeSetDestroy;
    api_.defer_new = deferNew;
    api_.defer_enable = deferEnable;
    api_.defer_free = deferFree;
    api_.defer_set_destroy = deferSetDestroy;
    api_.quit = quit;
}

// What libpulse still holds belongs to contexts that are gone: the events are only stopped,
// their destroy callbacks are not called any more.
PulseQueueLoop::~PulseQueueLoop() {
    assert(queue_.isCurrent());
    for (auto& event : std::exchange(ioEvents_, {}))
        event->discard();
    for (auto& event : std::exchange(timeEvents_, {}))
        event->discard();
    for (auto& event : std::exchange(deferEvents_, {}))
        event->discard();
}

PulseQueueLoop& PulseQueueLoop::of(pa_mainloop_api* api) {
    auto& loop = *static_cast<PulseQueueLoop*>(api->userdata);
    assert(loop.queue_.isCurrent());
    return loop;
}

template <class Event>
void PulseQueueLoop::forget(std::vector<std::shared_ptr<Event>>& events, const Event* event) {
    const auto found =
        std::find_if(events.begin(), events.end(), [event](const auto& held) { return held.get() == event; });
    if (found != events.end()) events.erase(found);
}

// A descriptor the event loop refuses cannot be watched; libpulse treats the missing event as
// the fatal error it is.
pa_io_event* PulseQueueLoop::ioNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                                   void* userdata) {
    PulseQueueLoop& loop = of(api);
    try {
        auto event = std::make_shared<IoEvent>(loop, fd, events, callback, userdata);
        loop.ioEvents_.push_back(event);
        event->arm();
        return event->handle();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void PulseQueueLoop::ioEnable(pa_io_event* handle, pa_io_event_flags_t events) {
    auto* event = reinterpret_cast<IoEvent*>(handle);
    assert(event->loop.queue_.isCurrent());
    event->wanted = events;
    event->arm();
}

void PulseQueueLoop::ioFree(pa_io_event* handle) {
    auto* event = reinterpret_cast<IoEvent*>(handle);
    PulseQueueLoop& loop = event->loop;
    assert(loop.queue_.isCurrent());
    const std::shared_ptr<IoEvent> held = event->shared_from_this();
    forget(loop.ioEvents_, event);
    held->free();
}

void PulseQueueLoop::ioSetDestroy(pa_io_event* handle, pa_io_event_destroy_cb_t callback) {
    reinterpret_cast<IoEvent*>(handle)->destroy = callback;
}

pa_time_event* PulseQueueLoop::timeNew(pa_mainloop_api* api, const timeval* when, pa_time_event_cb_t callback,
                                       void* userdata) {
    PulseQueueLoop& loop = of(api);
    auto event = std::make_shared<TimeEvent>(loop, callback, userdata);
    loop.timeEvents_.push_back(event);
    event->restart(when);
    return event->handle();
}

void PulseQueueLoop::timeRestart(pa_time_event* handle, const timeval* when) {
    auto* event = reinterpret_cast<TimeEvent*>(handle);
    assert(event->loop.queue_.isCurrent());
    event->restart(when);
}

void PulseQueueLoop::timeFree(pa_time_event* handle) {
    auto* event = reinterpret_cast<TimeEvent*>(handle);
    PulseQueueLoop& loop = event->loop;
    assert(loop.queue_.isCurrent());
    const std::shared_ptr<TimeEvent> held = event->shared_from_this();
    forget(loop.timeEvents_, event);
    held->free();
}

void PulseQueueLoop::timeSetDestroy(pa_time_event* handle, pa_time_event_destroy_cb_t callback) {
    reinterpret_cast<TimeEvent*>(handle)->destroy = callback;
}

pa_defer_event* PulseQueueLoop::deferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata) {
    PulseQueueLoop& loop = of(api);
    auto event = std::make_shared<DeferEvent>(loop, callback, userdata);
    loop.deferEvents_.push_back(event);
    event->post();
    return event->handle();
}

void PulseQueueLoop::deferEnable(pa_defer_event* handle, int enabled) {
    auto* event = reinterpret_cast<DeferEvent*>(handle);
    assert(event->loop.queue_.isCurrent());
    event->enable(enabled != 0);
}

void PulseQueueLoop::deferFree(pa_defer_event* handle) {
    auto* event = reinterpret_cast<DeferEvent*>(handle);
    PulseQueueLoop& loop = event->loop;
    assert(loop.queue_.isCurrent());
    const std::shared_ptr<DeferEvent> held = event->shared_from_this();
    forget(loop.deferEvents_, event);
    held->free();
}

void PulseQueueLoop::deferSetDestroy(pa_defer_event* handle, pa_defer_event_destroy_cb_t callback) {
    reinterpret_cast<DeferEvent*>(handle)->destroy = callback;
}

// The queue is never run by libpulse, so there is nothing to leave.
void PulseQueueLoop::quit(pa_mainloop_api*, int) {}

}  // namespace kelmora
