#pragma once

#include "platform/FileDescriptor.hpp"

#include <cstddef>

namespace kelmora {

// One end of a pipe (or any descriptor used like one) with the non-blocking transfers the
// encoder needs. Not thread-safe; the owner decides which thread uses it.
class PipeEnd {
public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) noexcept : fd_(fd) {}

    int get() const noexcept { return fd_.get(); }
    // Gives up ownership without closing.
    int release() noexcept { return fd_.release(); }
    // Closes now; errors of close(2) are of no use to anybody here and are ignored.
    void close() noexcept { fd_.reset(); }

    // Adds O_NONBLOCK to the status flags: one F_GETFL, one F_SETFL. False when either fails.
    bool makeNonBlocking() noexcept;

    // The outcome of one read(2) or write(2) on a non-blocking descriptor.
    struct Transfer {
        enum Kind { moved, endOfFile, wouldBlock, failed } kind;
        std::size_t count;  // bytes moved, for `moved`
        int error;          // errno, for `failed`
    };
    // One write call; EAGAIN and EINTR count as wouldBlock, and so does a write of 0 bytes.
    Transfer writeSome(const void* data, std::size_t size) noexcept;
    // One read call; EAGAIN and EINTR count as wouldBlock.
    Transfer readSome(void* data, std::size_t size) noexcept;

private:
    FileDescriptor fd_;
};

}  // namespace kelmora
