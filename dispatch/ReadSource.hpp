#pragma once

#include "dispatch/SerialQueue.hpp"

#include <functional>
#include <memory>

namespace kelmora {

// Watches a non-blocking file descriptor and calls a handler on the queue whenever data or end
// of file is readable, until cancelled. The handler does the reading itself; if it leaves the
// data unread it is called again right away, and at end of file it keeps being called until it
// cancels the source. Readiness of a pipe's write end that lost its
// reader (or of a pidfd whose process ended) is reported the same way.
//
// The descriptor stays the caller's unless `Ownership::owned` is given: a borrowed descriptor
// must stay open until the source is cancelled and is never closed here; an owned one is
// closed by cancel().
//
// Threads: construct, cancel and destroy from any thread. From the queue itself cancel()
// takes effect at once; from any other thread it waits until the queue has processed it, so
// that a handler call in progress has finished when it returns and a borrowed descriptor may
// be closed right after. The source must be destroyed before its queue.
//
// The handler must hold its owner weakly: it is kept until the source is cancelled.
class ReadSource {
public:
    enum class Ownership { borrowed, owned };

    ReadSource(SerialQueue& queue, int fd, std::function<void()> handler, Ownership ownership = Ownership::borrowed);
    ~ReadSource();  // cancels

    ReadSource(const ReadSource&) = delete;
    ReadSource& operator=(const ReadSource&) = delete;

    // No handler call after this; the descriptor is no longer watched (and closed if owned).
    // Idempotent.
    void cancel();

private:
    struct State;
    SerialQueue& queue_;
    std::shared_ptr<State> state_;
};

}  // namespace kelmora
