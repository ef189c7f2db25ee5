/*
 * Closes the held descriptor, marking the object empty first so that repeated calls do nothing.
 */
#include "platform/FileDescriptor.hpp"

#include <unistd.h>

namespace kelmora {

void FileDescriptor::reset() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace kelmora
