#include "platform/EventSignal.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kelmora {

EventSignal EventSignal::create() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return EventSignal(fd);
}

void EventSignal::raise() const noexcept {
    const std::uint64_t one = 1;
    // Only a counter at its maximum refuses, and then it is raised already.
    [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
}

void EventSignal::clear() const noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace kelmora
