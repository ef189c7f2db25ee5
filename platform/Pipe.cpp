#include "platform/Pipe.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace kelmora {

namespace {

// Takes ownership of `fd`; a descriptor among 0–2 is replaced by a copy above them.
PipeEnd aboveStandardStreams(int fd) {
    PipeEnd end(fd);
    if (fd > STDERR_FILENO) return end;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved == -1) throw std::system_error(errno, std::generic_category(), "fcntl(F_DUPFD_CLOEXEC)");
    return PipeEnd(moved);
}

}  // namespace

Pipe Pipe::create() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == -1) throw std::system_error(errno, std::generic_category(), "pipe2");
    PipeEnd writeEnd(fds[1]);
    PipeEnd readEnd = aboveStandardStreams(fds[0]);
    return {std::move(readEnd), aboveStandardStreams(writeEnd.release())};
}

}  // namespace kelmora
