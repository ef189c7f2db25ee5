#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora::test {

// A blocking TCP client for the server tests. It binds to a chosen loopback source address
// before connecting, so the server sees that address as the remote host. Test thread only.
class LoopbackClient {
public:
    enum class End { open, eof, reset };

    // `receiveBuffer` > 0 shrinks the socket's receive buffer before connecting.
    LoopbackClient(const std::string& source, std::uint16_t port, int receiveBuffer = 0);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    void send(std::string_view bytes);
    // Closes the sending direction.
    void finishSending();
    // Closes the connection: with end of input for the peer, or (`reset`) with a reset.
    void close(bool reset = false);

    // Reads until `count` bytes have arrived, the peer ended the connection or `limit` passed.
    std::string read(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads everything until the peer ends the connection or `limit` passed.
    std::string readToEnd(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // How the connection ended during the last read (open: it did not).
    End end() const { return end_; }
    // The local port, to recognise this client in the server's texts.
    std::uint16_t localPort() const;
    // For reads and options of a test's own.
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    End end_ = End::open;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
std::uint16_t freePort();

}  // namespace kelmora::test
