#include "dispatch/ReadSource.hpp"

namespace kelmora {

// Lives as long as the source object or a pending wait holds it; touched only on the queue
// (after construction).
struct ReadSource::State : std::enable_shared_from_this<State> {
    State(asio::io_context& context, int fd, std::function<void()> handler, Ownership ownership)
        : descriptor(context, fd), handler(std::move(handler)), ownership(ownership) {}

    ~State() {
        // A borrowed descriptor must survive the stream_descriptor, which would close it.
        if (ownership == Ownership::borrowed && descriptor.is_open()) descriptor.release();
    }

    void arm() {
        descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                              [self = shared_from_this()](const std::error_code& error) { self->fire(error); });
    }

    // An error of the wait itself also goes to the handler: its own read shows the cause.
    void fire(const std::error_code& error) {
        if (cancelled || error == asio::error::operation_aborted) return;
        running = true;
        handler();
        running = false;
        if (cancelled) {
            handler = nullptr;
            return;
        }
        arm();
    }

    void cancel() {
        if (cancelled) return;
        cancelled = true;
        // Deregisters from the event loop now, while the descriptor is surely still open.
        if (ownership == Ownership::borrowed) {
            descriptor.release();
        } else {
            std::error_code ignored;
            descriptor.close(ignored);
        }
        // A handler that cancels its own source is still running; fire() lets it go afterwards.
        if (!running) handler = nullptr;
    }

    asio::posix::stream_descriptor descriptor;
    std::function<void()> handler;
    Ownership ownership;
    bool running = false;
    bool cancelled = false;
};

ReadSource::ReadSource(SerialQueue& queue, int fd, std::function<void()> handler, Ownership ownership)
    : queue_(queue), state_(std::make_shared<State>(queue.context(), fd, std::move(handler), ownership)) {
    queue_.async([state = state_] {
        if (!state->cancelled) state->arm();
    });
}

ReadSource::~ReadSource() {
    cancel();
}

void ReadSource::cancel() {
    if (queue_.isCurrent()) {
        state_->cancel();
    } else {
        queue_.sync([state = state_] { state->cancel(); });
    }
}

}  // namespace kelmora
