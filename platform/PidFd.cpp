#include "platform/PidFd.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kelmora {

PidFd PidFd::open(pid_t pid) {
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd == -1) throw std::system_error(errno, std::generic_category(), "pidfd_open");
    return PidFd(static_cast<int>(fd));
}

bool PidFd::sendSignal(int signal) const noexcept {
    return ::syscall(SYS_pidfd_send_signal, get(), signal, nullptr, 0) == 0;
}

bool PidFd::waitForEnd(std::chrono::milliseconds limit) const noexcept {
    pollfd entry{get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace kelmora
