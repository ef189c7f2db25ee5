#pragma once

#include "platform/FileDescriptor.hpp"

#include <sys/types.h>

namespace kelmora {

// A process file descriptor (pidfd) of one child. It becomes readable when the child ends, so an
// event loop can watch the child like any other descriptor, without a SIGCHLD handler. Signals
// sent through it always reach this very process, never a later one with a reused pid.
// Move-only. Not thread-safe; the owner decides which thread uses it.
class PidFd {
public:
    PidFd() = default;
    // Throws std::system_error when the kernel cannot give one (it needs Linux 5.3 or later).
    static PidFd open(pid_t pid);

    int get() const noexcept { return fd_.get(); }
    // Sends `signal`; false when the process is gone or it could not be sent.
    bool sendSignal(int signal) const noexcept;

private:
    explicit PidFd(int fd) noexcept : fd_(fd) {}

    FileDescriptor fd_;
};

}  // namespace kelmora
