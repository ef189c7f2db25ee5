/*
 * Makes the raw pidfd system calls and hands the new descriptor to an owning object.
 */
#include "platform/PidFd.hpp"

#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace kelmora {

PidFd PidFd::open(pid_t pid) {
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd == -1) throw std::system_error(errno, std::generic_category(), "pidfd_open");
    return PidFd(static_cast<int>(fd));
}

// Signal 0 delivers nothing and only tests whether the process can be signalled.
bool PidFd::sendSignal(int signal) const noexcept {
    return ::syscall(SYS_pidfd_send_signal, get(), signal, nullptr, 0) == 0;
}

}  // namespace kelmora
