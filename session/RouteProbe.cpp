#include "session/RouteProbe.hpp"

#include "platform/FileDescriptor.hpp"
#include "protocol/SonosClient.hpp"
#include "protocol/SonosError.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kelmora {

std::string routedIPv4(const std::string& host) {
    const FileDescriptor probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!probe.isOpen()) throw SonosError(ErrorKind::routeProbeNotCreated);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(1400);
    // inet_pton reads up to the first NUL, so a host with one inside would be read as another.
    if (host.find('\0') != std::string::npos || ::inet_pton(AF_INET, host.c_str(), &peer.sin_addr) != 1) {
        throw SonosError(ErrorKind::invalidCoordinator);
    }
    // For a datagram socket this only fixes the peer: the kernel picks route and source address.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        throw SonosError({.kind = ErrorKind::noRoute, .host = host});
    }

    sockaddr_in own{};
    socklen_t length = sizeof own;
    char text[INET_ADDRSTRLEN] = {};
    if (::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&own), &length) != 0 || own.sin_family != AF_INET ||
        ::inet_ntop(AF_INET, &own.sin_addr, text, sizeof text) == nullptr) {
        throw SonosError(ErrorKind::localAddressUnknown);
    }
    return text;
}

std::string localAddress(const std::string& override, const SonosRoom& room) {
    if (override.empty()) return routedIPv4(room.address);
    if (!SonosClient::isIPv4(override)) throw SonosError(ErrorKind::localAddressNotIPv4);
    return override;
}

RouteReport routeReport(const SonosRoom& room, const std::string& address, std::optional<std::uint16_t> port) {
    return {room.name, room.address, room.peers, address, port};
}

}  // namespace kelmora
