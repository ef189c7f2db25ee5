#pragma once

#include "platform/FileDescriptor.hpp"

namespace kelmora {

// An eventfd one thread raises and another thread's event loop watches: cheap enough for the
// sound server's callback thread, which may make this one system call and nothing else.
// Move-only.
class EventSignal {
public:
    // Throws std::system_error when the kernel gives no eventfd.
    static EventSignal create();
    EventSignal() = default;

    // Readable while raised.
    int get() const noexcept { return fd_.get(); }
    // Any thread; never blocks, never allocates.
    void raise() const noexcept;
    // Lowers it again; the watching thread, before it handles what the signal announced.
    void clear() const noexcept;

private:
    explicit EventSignal(int fd) noexcept : fd_(fd) {}

    FileDescriptor fd_;
};

}  // namespace kelmora
