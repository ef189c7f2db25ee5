/*
 * Sends search datagrams and passes what comes back to one callback. open() sets up a sender per
 * usable interface address and, for a multicast group, one listener; each then runs its own
 * receive loop. The loops end when their socket closes or fails, or when the callback returns
 * false, which closes all of them. closed_ is never reset, so an object serves one search.
 */
#include "session/SsdpSockets.hpp"

#include <utility>

namespace kelmora {

namespace {

// Speakers are on the local network; two hops allow for one router inside it.
constexpr int multicastHops = 2;

}  // namespace

SsdpSockets::SsdpSockets(asio::io_context& context, Heard heard) : context_(context), heard_(std::move(heard)) {}

void SsdpSockets::open(const std::vector<std::string>& interfaces, const std::string& group, std::uint16_t port) {
    // A close() that ran first wins: no socket is opened after it.
    if (closed_) return;
    std::error_code error;
    const auto groupAddress = asio::ip::make_address_v4(group, error);
    if (error) return;
    group_ = asio::ip::udp::endpoint(groupAddress, port);

    std::vector<asio::ip::address_v4> addresses;
    for (const auto& text : interfaces) {
        // Each call sets error afresh, so one malformed address is skipped and the rest still
        // count.
        const auto address = asio::ip::make_address_v4(text, error);
        if (!error) addresses.push_back(address);
    }
    for (const auto& address : addresses)
        openSender(address);
    if (groupAddress.is_multicast()) openListener(addresses);
}

void SsdpSockets::openSender(const asio::ip::address_v4& interface) {
    auto endpoint = std::make_shared<Endpoint>(context_);
    auto& socket = endpoint->socket;
    std::error_code error;
    socket.open(asio::ip::udp::v4(), error);
    // Port 0 lets the kernel choose a free port; answers sent back to the request's source arrive
    // on this socket.
    if (!error) socket.bind(asio::ip::udp::endpoint(interface, 0), error);
    // Binding fixes the source address, but multicast leaves by the interface set here.
    if (!error) socket.set_option(asio::ip::multicast::outbound_interface(interface), error);
    if (!error) socket.set_option(asio::ip::multicast::hops(multicastHops), error);
    if (!error) socket.non_blocking(true, error);
    if (error) return;
    senders_.push_back(endpoint);
    receive(endpoint);
}

// Bound to the group address itself, so that it hears nothing but the group's traffic; joined
// on every interface the search is sent from. Other programs may listen on the port as well.
void SsdpSockets::openListener(const std::vector<asio::ip::address_v4>& interfaces) {
    auto endpoint = std::make_shared<Endpoint>(context_);
    auto& socket = endpoint->socket;
    std::error_code error;
    socket.open(asio::ip::udp::v4(), error);
    // Must come before bind, or the port could not be shared with another program's socket.
    if (!error) socket.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) socket.bind(group_, error);
    if (error) return;
    bool joined = false;
    for (const auto& interface : interfaces) {
        socket.set_option(asio::ip::multicast::join_group(group_.address().to_v4(), interface), error);
        // One successful join is enough; an interface that refuses does not cost the others their
        // announcements.
        joined = joined || !error;
    }
    if (!joined) return;
    listener_ = endpoint;
    receive(endpoint);
}

void SsdpSockets::send(const std::string& request) {
    if (closed_) return;
    for (const auto& sender : senders_) {
        std::error_code ignored;
        sender->socket.send_to(asio::buffer(request), group_, 0, ignored);
    }
}

void SsdpSockets::closeSenders() {
    for (const auto& sender : senders_) {
        std::error_code ignored;
        sender->socket.close(ignored);
    }
    senders_.clear();
}

void SsdpSockets::close() {
    // Set before the sockets close, so a handler already queued with a datagram drops it instead
    // of receiving again.
    closed_ = true;
    closeSenders();
    if (listener_) {
        std::error_code ignored;
        listener_->socket.close(ignored);
    }
}

void SsdpSockets::receive(const std::shared_ptr<Endpoint>& endpoint) {
    // The handler holds endpoint because buffer and sender must outlive the pending receive, even
    // after senders_ is cleared.
    endpoint->socket.async_receive_from(
        asio::buffer(endpoint->buffer), endpoint->sender,
        [self = shared_from_this(), endpoint](const std::error_code& error, std::size_t size) {
            // A socket that fails to receive is not tried again: that could only spin.
            if (self->closed_ || error) return;
            // The view points into the endpoint's buffer, which the next receive overwrites, so
            // heard_ must copy what it wants to keep.
            if (!self->heard_(std::string_view(endpoint->buffer.data(), size))) {
                self->close();
                return;
            }
            self->receive(endpoint);
        });
}

}  // namespace kelmora
