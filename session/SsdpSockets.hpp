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
// is left out; with none at all the search simply hears nothing.
//
// Threads: construct on any thread; open(), send() and close() on the queue that runs
// `context`, which is also where `heard` is called. Pending receives keep the object alive;
// it is released with them after close(), or with the queue's pending work when the queue ends.
class SsdpSockets : public std::enable_shared_from_this<SsdpSockets> {
public:
    // Called with every datagram received; returning false ends all reading (the sockets close).
    using Heard = std::function<bool(std::string_view datagram)>;

    SsdpSockets(asio::io_context& context, Heard heard);
    SsdpSockets(const SsdpSockets&) = delete;
    SsdpSockets& operator=(const SsdpSockets&) = delete;

    // `interfaces` are IPv4 addresses in dotted form; `group` too.
    void open(const std::vector<std::string>& interfaces, const std::string& group, std::uint16_t port);
    // Sends `request` to the group from every interface. Failures are ignored.
    void send(const std::string& request);
    // Closes the sockets that send the search and hear its answers; the announcement listener
    // stays. Idempotent.
    void closeSenders();
    // Closes every socket; pending receives end. Idempotent.
    void close();

private:
    struct Endpoint {
        explicit Endpoint(asio::io_context& context) : socket(context) {}
        asio::ip::udp::socket socket;
        asio::ip::udp::endpoint sender;
        std::array<char, SsdpMessage::maxSize + 1> buffer{};  // one more, so a longer datagram shows
    };

    void openSender(const asio::ip::address_v4& interface);
    void openListener(const std::vector<asio::ip::address_v4>& interfaces);
    void receive(const std::shared_ptr<Endpoint>& endpoint);

    asio::io_context& context_;
    Heard heard_;
    asio::ip::udp::endpoint group_;
    std::vector<std::shared_ptr<Endpoint>> senders_;
    std::shared_ptr<Endpoint> listener_;
    bool closed_ = false;
};

}  // namespace kelmora
