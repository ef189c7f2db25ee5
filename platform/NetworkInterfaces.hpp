#pragma once

#include <memory>
#include <string>
#include <vector>

struct ifaddrs;

namespace kelmora {

// A snapshot of the host's network interfaces and their addresses (getifaddrs). Move-only;
// any thread, one at a time.
class NetworkInterfaces {
public:
    // Empty when the list cannot be read.
    NetworkInterfaces();
    NetworkInterfaces(const NetworkInterfaces&) = delete;
    NetworkInterfaces& operator=(const NetworkInterfaces&) = delete;
    NetworkInterfaces(NetworkInterfaces&&) noexcept = default;
    NetworkInterfaces& operator=(NetworkInterfaces&&) noexcept = default;
    ~NetworkInterfaces() = default;

    // One IPv4 address of an interface.
    struct Ipv4Address {
        unsigned index = 0;     // the interface's index, as IP_PKTINFO reports it
        std::string address;    // dotted form
        int prefixLength = 32;  // of its network
    };

    // The IPv4 addresses, in dotted form, of every interface that is up and is not a loopback.
    std::vector<std::string> upIPv4Addresses() const;
    // Every IPv4 address of every interface that is up, loopbacks included.
    std::vector<Ipv4Address> upIPv4Networks() const;

private:
    struct Release {
        void operator()(ifaddrs* list) const noexcept;
    };
    std::unique_ptr<ifaddrs, Release> list_;
};

}  // namespace kelmora
