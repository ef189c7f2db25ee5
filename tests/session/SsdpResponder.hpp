#pragma once

#include "platform/FileDescriptor.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelmora {

// Sends UDP datagrams from one local address, as a speaker with that address does; multicast
// goes out of the interface with address `interface` (when given). Throws std::system_error
// when the socket cannot be set up. Any thread, one at a time.
class SsdpSender {
public:
    explicit SsdpSender(const std::string& source, const std::string& interface = {});

    // Failures are thrown as std::system_error.
    void send(const std::string& datagram, const std::string& address, std::uint16_t port) const;

private:
    FileDescriptor socket_;
};

// Stands in for speakers on the SSDP port: a UDP socket, on a thread of its own, that hears
// search requests and sends `answer(request)` back to the searcher, one datagram per entry,
// each from the address the entry names (as each speaker answers from its own address), or
// from the responder's socket when it names none.
// Every public member may be called from any thread.
class SsdpResponder {
public:
    using Clock = std::chrono::steady_clock;
    struct Reply {
        std::string datagram;
        std::string from;
    };
    using Answer = std::function<std::vector<Reply>(const std::string& request)>;

    struct Search {
        std::string request;
        Clock::time_point arrival;
    };

    // Bound to `address`:`port` (port 0: any free one), sharing the port with others; when
    // `address` is a multicast group it is joined on each of `joinOn`. Throws
    // std::system_error when the socket cannot be set up.
    SsdpResponder(const std::string& address, std::uint16_t port, const std::vector<std::string>& joinOn,
                  Answer answer);
    ~SsdpResponder();
    SsdpResponder(const SsdpResponder&) = delete;
    SsdpResponder& operator=(const SsdpResponder&) = delete;

    std::uint16_t port() const;
    // The search requests heard so far ("M-SEARCH …"); other datagrams are ignored.
    std::vector<Search> searches() const;

    // Sends `datagram` once to `group`:`port` from the address `from` out of the interface
    // with address `interface`, as a speaker's announcement goes.
    static void announce(const std::string& datagram, const std::string& group, std::uint16_t port,
                         const std::string& interface, const std::string& from);

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace kelmora
