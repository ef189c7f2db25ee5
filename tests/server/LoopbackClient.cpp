#include "tests/server/LoopbackClient.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace kelmora::test {

namespace {

// Takes numeric addresses only, as inet_pton resolves no host names.
sockaddr_in endpoint(const std::string& host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) throw std::invalid_argument(host);
    return address;
}

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::system_category(), what);
}

}  // namespace

LoopbackClient::LoopbackClient(const std::string& source, std::uint16_t port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("socket");
    // Set before connecting, because TCP agrees on its window scaling during the handshake. Zero
    // or less keeps the system's default.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Port 0 lets the kernel pick the local port, while the address makes the server see the
    // connection as coming from source.
    const sockaddr_in local = endpoint(source, 0);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) fail("bind");
    const sockaddr_in remote = endpoint("127.0.0.1", port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) fail("connect");
}

LoopbackClient::~LoopbackClient() {
    if (fd_ >= 0) ::close(fd_);
}

void LoopbackClient::close(bool reset) {
    if (reset) {
        // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
        // orderly end.
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd_);
    // Tells the destructor that nothing is left to close; the number may already belong to another
    // descriptor.
    fd_ = -1;
}

void LoopbackClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed peer into an error instead of a signal that would kill the test process.
        const ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) fail("send");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Closes only the sending half: the peer sees the end of the stream, but its answer can still be
// read.
void LoopbackClient::finishSending() {
    ::shutdown(fd_, SHUT_WR);
}

// Returns fewer than count bytes when the time runs out or the peer ends the connection, without
// throwing in either case.
std::string LoopbackClient::read(std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < count && end_ == End::open) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watch{fd_, POLLIN, 0};
        // A timeout or an interrupted wait goes round again, where the time left is worked out
        // anew against the fixed deadline.
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
        // Asks for no more than is still missing, so any surplus stays in the kernel for the next
        // read.
        const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            end_ = End::eof;
        } else if (errno == ECONNRESET) {
            // A reset is kept as a result, like an orderly end, so the bytes received before it
            // are still returned.
            end_ = End::reset;
        } else if (errno != EINTR) {
            fail("recv");
        }
    }
    return bytes;
}

std::string LoopbackClient::readToEnd(std::chrono::milliseconds limit) {
    // This count is out of reach, so only the end of the connection or the time limit stops the
    // read.
    return read(SIZE_MAX, limit);
}

std::uint16_t LoopbackClient::localPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 makes the kernel choose, and getsockname then overwrites this address with
    // the choice. The socket is closed before returning, so the port is not reserved for the
    // caller.
    sockaddr_in address = endpoint("127.0.0.1", 0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        fail("free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace kelmora::test
