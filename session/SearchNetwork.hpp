#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelmora {

// Where a speaker search is sent from and to. The default is the real network: every up,
// non-loopback interface, and the SSDP multicast group. Tests give addresses on loopback, or no
// interfaces at all for a search that sends nothing. A plain value; any thread.
struct SearchNetwork {
    // Every up, non-loopback IPv4 interface address of this machine.
    static std::vector<std::string> systemInterfaces();

    // The IPv4 addresses to send from, asked for whenever a search begins.
    std::function<std::vector<std::string>()> interfaces = &SearchNetwork::systemInterfaces;
    // Where the search goes; announcements are heard only when this is a multicast group.
    std::string group = "239.255.255.250";
    std::uint16_t port = 1900;
};

}  // namespace kelmora
