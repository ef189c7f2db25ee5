/*
 * Makes single fcntl, read and write calls and sorts their results into outcomes that a caller can
 * switch on.
 */
#include "platform/PipeEnd.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace kelmora {

bool PipeEnd::makeNonBlocking() noexcept {
    // F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
    const int flags = ::fcntl(get(), F_GETFL);
    if (flags == -1) return false;
    return ::fcntl(get(), F_SETFL, flags | O_NONBLOCK) != -1;
}

PipeEnd::Transfer PipeEnd::writeSome(const void* data, std::size_t size) noexcept {
    const ssize_t written = ::write(get(), data, size);
    if (written > 0) return {Transfer::moved, static_cast<std::size_t>(written), 0};
    // An interrupted call moved nothing, so it can be retried just like one on a full pipe.
    if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return {Transfer::wouldBlock, 0, 0};
    }
    return {Transfer::failed, 0, errno};
}

// `size` must be above 0, since an empty read returns 0 just as the end of the file does.
PipeEnd::Transfer PipeEnd::readSome(void* data, std::size_t size) noexcept {
    const ssize_t count = ::read(get(), data, size);
    if (count > 0) return {Transfer::moved, static_cast<std::size_t>(count), 0};
    if (count == 0) return {Transfer::endOfFile, 0, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Transfer::wouldBlock, 0, 0};
    return {Transfer::failed, 0, errno};
}

}  // namespace kelmora
