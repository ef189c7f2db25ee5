#pragma once

#include <cstdint>
#include <optional>

namespace kelmora {

// What the kernel tells of a TCP connection's delivery: the data bytes the peer acknowledged
// and the receive window it advertised last (absent where the running kernel does not report
// it). Read with one getsockopt(TCP_INFO); allocates nothing.
struct TcpDelivery {
    std::uint64_t acknowledged = 0;
    std::optional<std::uint32_t> peerWindow;

    // None when the socket cannot be asked.
    static std::optional<TcpDelivery> read(int socket);
};

}  // namespace kelmora
