#pragma once

#include "protocol/SsdpMessage.hpp"

#include <asio.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The UDP sockets of one speaker search: one per interface address, which sends the search
// request and hears the answers, and one on the group's port, which hears the speakers'
// announcements (only when the group is a multicast address). A socket that cannot be set up
// is left out; with none at all the search simply hears nothing. Every datagram is handed on
// with its sender and the network of the interface it arrived on: for an answer, the
// interface its socket sends from; for an announcement, the interface the kernel reports
// (IP_PKTINFO). A datagram that arrives on an interface the search does not use, or comes from
// one of the search's own addresses, is dropped.
//
// Threads: construct on any thread; open(), send() and close() on the queue that runs
// `context`, which is also where `heard` is called. Pending receives keep the object alive;
// it is released with them after close(), or with the queue's pending work when the queue ends.
class SsdpSockets : public std::enable_shared_from_this<SsdpSockets> {
public:
    using Heard = std::function<void(std::string_view datagram, const asio::ip::address_v4& sender,
                                     const asio::ip::network_v4& receivedOn)>;

    SsdpSockets(asio::io_context& context, Heard heard);
    SsdpSockets(const SsdpSockets&) = delete;
    SsdpSockets& operator=(const SsdpSockets&) = delete;

    // `interfaces` are IPv4 addresses in dotted form, each an address of an interface of this
    // machine (others are left out); `group` too.
    void open(const std::vector<std::string>& interfaces, const std::string& group, std::uint16_t port);
    // Sends `request` to the group from every interface. Failures are ignored.
    void send(const std::string& request);
    // Closes the sockets that send the search and hear its answers; the announcement listener
    // stays. Idempotent.
    void closeSenders();
    // Closes every socket; pending receives end. Idempotent.
    void close();

private:
    // An interface the search uses: its index and its address with the network's prefix.
    struct Interface {
        unsigned index = 0;
        asio::ip::network_v4 network;
    };
    struct Endpoint {
        explicit Endpoint(asio::io_context& context) : socket(context) {}
        asio::ip::udp::socket socket;
        asio::ip::udp::endpoint sender;
        asio::ip::network_v4 network;                         // a sender's interface
        std::array<char, SsdpMessage::maxSize + 1> buffer{};  // one more, so a longer datagram shows
    };

    void openSender(const Interface& interface);
    void openListener();
    bool isOwn(const asio::ip::address_v4& address) const;
    void receive(const std::shared_ptr<Endpoint>& endpoint);
    void receiveAnnouncements();
    // Reads what the listener holds; false when it failed and is not to be read again.
    bool readAnnouncements();

    asio::io_context& context_;
    Heard heard_;
    asio::ip::udp::endpoint group_;
    std::vector<Interface> interfaces_;
    std::vector<std::shared_ptr<Endpoint>> senders_;
    std::shared_ptr<Endpoint> listener_;
    bool closed_ = false;
};

}  // namespace kelmora
