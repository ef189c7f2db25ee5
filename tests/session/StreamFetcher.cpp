/*
 * Plays an HTTP client on its own thread, fetching a stream over plain TCP sockets bound to a
 * given source address. The constructor splits the URL and starts run(), which makes an optional
 * HEAD exchange and then the GET, each on a new connection. The receive loop stores head and body
 * under a mutex for the accessors to copy. Control comes back through atomics: end() and the
 * destructor only set a value, which the loop looks at between reads.
 */
#include "tests/session/StreamFetcher.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kelmora {

namespace {

class Socket {
public:
    // A failed socket() leaves -1 here; bind then fails and exchange() returns false.
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

sockaddr_in endpoint(const std::string& host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) throw std::invalid_argument(host);
    return address;
}

}  // namespace

StreamFetcher::StreamFetcher(std::string sourceAddress, std::string url, Behaviour behaviour)
    : source_(std::move(sourceAddress)), behaviour_(behaviour) {
    const std::string radio = "x-rincon-mp3radio:";
    // Only the scheme is replaced, since the rest still begins with "//".
    if (url.rfind(radio, 0) == 0) url = "http:" + url.substr(radio.size());
    const auto hostStart = url.find("//") + 2;
    const auto pathStart = url.find('/', hostStart);
    const auto hostPort = url.substr(hostStart, pathStart - hostStart);
    const auto colon = hostPort.find(':');
    host_ = hostPort.substr(0, colon);
    port_ = static_cast<std::uint16_t>(std::stoi(hostPort.substr(colon + 1)));
    path_ = url.substr(pathStart);
    // Started last, because run() reads host, port and path without a lock.
    thread_ = std::thread([this] { run(); });
}

StreamFetcher::~StreamFetcher() {
    stopping_ = true;
    thread_.join();
}

std::string StreamFetcher::responseHead() const {
    std::lock_guard lock(mutex_);
    return head_;
}

std::vector<std::uint8_t> StreamFetcher::body() const {
    std::lock_guard lock(mutex_);
    return body_;
}

void StreamFetcher::end(Ending how) {
    // Acted on only during the GET, so a value set during the HEAD waits for it. A later call
    // replaces an earlier one, so a stalled fetch can still be closed.
    ending_ = static_cast<int>(how);
}

std::size_t StreamFetcher::bodySize() const {
    std::lock_guard lock(mutex_);
    return body_.size();
}

void StreamFetcher::run() {
    // False means that the connection or the sending of the request failed; the response status is
    // not examined.
    if (behaviour_.headFirst && !exchange("HEAD", false)) {
        ended_ = true;
        return;
    }
    exchange("GET", true);
    ended_ = true;
}

// One request on its own connection. Reads until the server ends the stream, the behaviour
// says to stop, or the fetcher is destroyed; polls so that destruction never waits long.
bool StreamFetcher::exchange(const std::string& method, bool keepBody) {
    Socket socket;
    const auto local = endpoint(source_, 0);
    const auto remote = endpoint(host_, port_);
    // Set before connecting because TCP settles its window scaling in the handshake.
    if (behaviour_.receiveBuffer > 0) {
        ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &behaviour_.receiveBuffer, sizeof behaviour_.receiveBuffer);
    }
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return false;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) return false;
    const std::string request = method + " " + path_ + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
                                "\r\nIcy-MetaData: 0\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    if (::send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    std::string head;
    bool inBody = false;
    std::size_t received = 0;
    char buffer[16384];
    while (!stopping_) {
        if (const int ending = ending_; ending >= 0 && keepBody) {
            switch (static_cast<Ending>(ending)) {
                case Ending::close:
                    return true;
                case Ending::finish:
                    ::shutdown(socket.fd(), SHUT_WR);
                    return true;
                case Ending::reset: {
                    // Linger with zero seconds makes the close in Socket's destructor drop the
                    // connection with a reset.
                    const linger abort{1, 0};
                    ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                    return true;
                }
                case Ending::stall:
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    // Continues the while loop, not the switch, so destruction or another ending
                    // is still noticed.
                    continue;
            }
        }
        // The limits are compared between reads, so the body can pass them by up to one buffer
        // less a byte.
        if (behaviour_.stopReadingAfter && received >= *behaviour_.stopReadingAfter) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (behaviour_.disconnectAfter && received >= *behaviour_.disconnectAfter) return true;
        pollfd poller{socket.fd(), POLLIN, 0};
        if (::poll(&poller, 1, 50) <= 0) continue;
        const auto count = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (count <= 0) return true;
        std::size_t offset = 0;
        if (!inBody) {
            head.append(buffer, static_cast<std::size_t>(count));
            // Searches everything gathered so far, so a blank line split across two reads is still
            // found.
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            inBody = true;
            const auto bodyBytes = head.size() - (end + 4);
            // If 100 head bytes were held and a read of 500 completes the head at 150, 450 bytes
            // are body and offset is 50.
            offset = static_cast<std::size_t>(count) - bodyBytes;
            head.resize(end + 4);
            // This lock ends with the block, before the same non-recursive mutex is taken again
            // below.
            std::lock_guard lock(mutex_);
            head_ = head;
        }
        if (!keepBody) continue;
        std::lock_guard lock(mutex_);
        body_.insert(body_.end(), buffer + offset, buffer + count);
        received = body_.size();
    }
    return true;
}

}  // namespace kelmora
