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

    // The IPv4 addresses, in dotted form, of every interface that is up and is not a loopback.
    std::vector<std::string> upIPv4Addresses() const;

private:
    struct Release {
        void operator()(ifaddrs* list) const noexcept;
    };
    std::unique_ptr<ifaddrs, Release> list_;
};

}  // namespace kelmora
