/*
 * Takes one getifaddrs list in the constructor and walks it again for each query, so both queries
 * describe the moment of construction and miss later changes to the interfaces. The list is freed
 * with the object; a failed read leaves it null, and both queries then return an empty vector.
 */
#include "platform/NetworkInterfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>

namespace kelmora {

void NetworkInterfaces::Release::operator()(ifaddrs* list) const noexcept {
    ::freeifaddrs(list);
}

NetworkInterfaces::NetworkInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) list_.reset(list);
}

std::vector<std::string> NetworkInterfaces::upIPv4Addresses() const {
    std::vector<std::string> addresses;
    for (const ifaddrs* entry = list_.get(); entry; entry = entry->ifa_next) {
        // An interface can come without an address, so the pointer is tested before the family is
        // read through it.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const auto& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address, text, sizeof text)) continue;
        // An address found on two interfaces is listed once, at the place where it first appeared.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
    }
    return addresses;
}

std::vector<NetworkInterfaces::Ipv4Address> NetworkInterfaces::upIPv4Networks() const {
    std::vector<Ipv4Address> addresses;
    for (const ifaddrs* entry = list_.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)) continue;
        const auto& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address, text, sizeof text)) continue;
        int prefixLength = 32;
        if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET) {
            const auto mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
            prefixLength = std::popcount(mask);
        }
        addresses.push_back(Ipv4Address{::if_nametoindex(entry->ifa_name), text, prefixLength});
    }
    return addresses;
}

}  // namespace kelmora
