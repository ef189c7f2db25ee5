#pragma once

#include <cstddef>
#include <utility>

namespace kelmora {

// Owns one end of a pipe (any file descriptor, in fact) and closes it when released.
// Not thread-safe; the owner decides which thread uses it.
class PipeEnd {
public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) noexcept : fd_(fd) {}
    ~PipeEnd() { close(); }

    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    PipeEnd(PipeEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PipeEnd& operator=(PipeEnd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const noexcept { return fd_; }
    // Gives up ownership without closing.
    int release() noexcept { return std::exchange(fd_, -1); }
    bool isOpen() const noexcept { return fd_ >= 0; }
    // Closes now; errors of close(2) are of no use to anybody here and are ignored.
    void close() noexcept;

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
    int fd_ = -1;
};

}  // namespace kelmora
