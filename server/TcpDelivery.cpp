#include "server/TcpDelivery.hpp"

// The kernel's own definition: the C library's struct tcp_info stops before the fields read
// here. This file includes no other networking header, so the two cannot clash.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace kelmora {

std::optional<TcpDelivery> TcpDelivery::read(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    // Older kernels fill a shorter structure.
    const auto reaches = [&](std::size_t end) { return length >= end; };
    if (!reaches(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)) return std::nullopt;
    TcpDelivery delivery{.acknowledged = info.tcpi_bytes_acked, .peerWindow = std::nullopt};
    if (reaches(offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)) delivery.peerWindow = info.tcpi_snd_wnd;
    return delivery;
}

}  // namespace kelmora
