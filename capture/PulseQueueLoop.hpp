#pragma once

#include "dispatch/SerialQueue.hpp"

#include <pulse/mainloop-api.h>

#include <memory>
#include <vector>

namespace kelmora {

// libpulse's main-loop interface over a serial queue's event loop: the descriptors, timers and
// deferred events of the contexts made on it are served on the queue's own thread, between the
// queue's other work, so that a recording and the listeners it feeds share that one thread and
// no thread of libpulse's is started.
//
// Threads: the queue only (asserted), construction and destruction included; libpulse calls
// the interface only from calls and callbacks of contexts made on it, which all run there.
// Every context made on it must be released before it.
class PulseQueueLoop {
public:
    explicit PulseQueueLoop(SerialQueue& queue);
    PulseQueueLoop(const PulseQueueLoop&) = delete;
    PulseQueueLoop& operator=(const PulseQueueLoop&) = delete;
    ~PulseQueueLoop();

    pa_mainloop_api* api() noexcept { return &api_; }

private:
    struct IoEvent;
    struct TimeEvent;
    struct DeferEvent;

    static PulseQueueLoop& of(pa_mainloop_api* api);

    static pa_io_event* ioNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                              void* userdata);
    static void ioEnable(pa_io_event* event, pa_io_event_flags_t events);
    static void ioFree(pa_io_event* event);
    static void ioSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t callback);
    static pa_time_event* timeNew(pa_mainloop_api* api, const timeval* when, pa_time_event_cb_t callback,
                                  void* userdata);
    static void timeRestart(pa_time_event* event, const timeval* when);
    static void timeFree(pa_time_event* event);
    static void timeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t callback);
    static pa_defer_event* deferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata);
    static void deferEnable(pa_defer_event* event, int enabled);
    static void deferFree(pa_defer_event* event);
    static void deferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t callback);
    static void quit(pa_mainloop_api* api, int status);

    template <class Event>
    static void forget(std::vector<std::shared_ptr<Event>>& events, const Event* event);

    SerialQueue& queue_;
    pa_mainloop_api api_{};
    // Every event not yet freed; a pending wait of the event loop holds its event as well.
    std::vector<std::shared_ptr<IoEvent>> ioEvents_;
    std::vector<std::shared_ptr<TimeEvent>> timeEvents_;
    std::vector<std::shared_ptr<DeferEvent>> deferEvents_;
};

}  // namespace kelmora
