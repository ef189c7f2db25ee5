/*
 * Sends search requests and collects datagrams along two paths that both end in heard_. open()
 * matches the given addresses to the machine's networks and fills interfaces_, from which the
 * senders, the listener's group joins and the own-address check all work, so it has to run before
 * send(). Each sender keeps one asio receive pending through receive(); the listener alternates
 * between waiting for readiness in receiveAnnouncements() and draining with recvmsg in
 * readAnnouncements(). A socket error or closed_ ends either loop.
 */
#include "session/SsdpSockets.hpp"

#include "platform/NetworkInterfaces.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace kelmora {

namespace {

// Speakers are on the local network; two hops allow for one router inside it.
constexpr int multicastHops = 2;
// Announcements read in one go before other work on the queue gets its turn.
constexpr int announcementsPerWake = 64;

bool onNetwork(const asio::ip::network_v4& network, const asio::ip::address_v4& address) {
    return asio::ip::network_v4(address, network.prefix_length()).network() == network.network();
}

}  // namespace

SsdpSockets::SsdpSockets(asio::io_context& context, Heard heard) : context_(context), heard_(std::move(heard)) {}

void SsdpSockets::open(const std::vector<std::string>& interfaces, const std::string& group, std::uint16_t port) {
    if (closed_) return;
    std::error_code error;
    const auto groupAddress = asio::ip::make_address_v4(group, error);
    // A group that does not parse leaves senders_ empty, so a later send() does nothing.
    if (error) return;
    group_ = asio::ip::udp::endpoint(groupAddress, port);

    const auto networks = NetworkInterfaces().upIPv4Networks();
    for (const auto& text : interfaces) {
        for (const auto& known : networks) {
            if (known.address != text) continue;
            const auto address = asio::ip::make_address_v4(text, error);
            if (error) break;
            // The index is kept beside the address because the kernel reports an announcement's
            // arrival by index, and one interface may have several addresses.
            interfaces_.push_back(
                Interface{known.index, asio::ip::network_v4(address, static_cast<unsigned short>(known.prefixLength))});
            break;
        }
    }
    for (const auto& interface : interfaces_)
        openSender(interface);
    if (groupAddress.is_multicast()) openListener();
}

void SsdpSockets::openSender(const Interface& interface) {
    auto endpoint = std::make_shared<Endpoint>(context_);
    endpoint->network = interface.network;
    auto& socket = endpoint->socket;
    const auto address = interface.network.address();
    std::error_code error;
    socket.open(asio::ip::udp::v4(), error);
    // Port 0 lets the kernel pick a free port; answers come back to it, so whatever this socket
    // hears belongs to endpoint->network.
    if (!error) socket.bind(asio::ip::udp::endpoint(address, 0), error);
    if (!error) socket.set_option(asio::ip::multicast::outbound_interface(address), error);
    if (!error) socket.set_option(asio::ip::multicast::hops(multicastHops), error);
    // Makes the synchronous send_to in send() fail rather than block the queue when the socket's
    // buffer is full.
    if (!error) socket.non_blocking(true, error);
    // The endpoint has no other owner yet, so returning here also closes its socket.
    if (error) return;
    senders_.push_back(endpoint);
    receive(endpoint);
}

// Bound to the group address itself, so that it hears nothing but the group's traffic; joined
// on every interface the search is sent from. Other programs may listen on the port as well.
void SsdpSockets::openListener() {
    auto endpoint = std::make_shared<Endpoint>(context_);
    auto& socket = endpoint->socket;
    std::error_code error;
    socket.open(asio::ip::udp::v4(), error);
    // Has to be set before bind, or a port already shared by other programs would be refused.
    if (!error) socket.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) socket.bind(group_, error);
    if (!error) socket.non_blocking(true, error);
    const int on = 1;
    // Without this option no datagram carries an interface index, and readAnnouncements() would
    // drop them all.
    if (!error && ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        error = std::error_code(errno, std::generic_category());
    }
    if (error) return;
    bool joined = false;
    for (const auto& interface : interfaces_) {
        // Each join overwrites error, so one interface that fails does not keep the others from
        // joining; joined remembers whether any succeeded.
        socket.set_option(asio::ip::multicast::join_group(group_.address().to_v4(), interface.network.address()),
                          error);
        joined = joined || !error;
    }
    if (!joined) return;
    listener_ = endpoint;
    receiveAnnouncements();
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
    // A receive still pending holds its endpoint itself, so clearing the list does not free a
    // buffer in use.
    senders_.clear();
}

void SsdpSockets::close() {
    // Set before the sockets close, because a handler that already completed with data may still
    // be queued and has to see it.
    closed_ = true;
    closeSenders();
    if (listener_) {
        std::error_code ignored;
        listener_->socket.close(ignored);
    }
}

bool SsdpSockets::isOwn(const asio::ip::address_v4& address) const {
    return std::any_of(interfaces_.begin(), interfaces_.end(),
                       [&](const Interface& interface) { return interface.network.address() == address; });
}

// The handler owns both this object and the endpoint, whose buffer and sender asio fills in. The
// next receive starts only after heard_ returns, since the view it gets points into that same
// buffer.
void SsdpSockets::receive(const std::shared_ptr<Endpoint>& endpoint) {
    endpoint->socket.async_receive_from(
        asio::buffer(endpoint->buffer), endpoint->sender,
        [self = shared_from_this(), endpoint](const std::error_code& error, std::size_t size) {
            // A socket that fails to receive is not tried again: that could only spin.
            if (self->closed_ || error) return;
            const auto sender = endpoint->sender.address();
            if (sender.is_v4() && !self->isOwn(sender.to_v4())) {
                self->heard_(std::string_view(endpoint->buffer.data(), size), sender.to_v4(), endpoint->network);
            }
            // heard_ may have called close(), so the flag is checked again. After closeSenders()
            // alone, a receive on the closed socket ends with an error.
            if (!self->closed_) self->receive(endpoint);
        });
}

void SsdpSockets::receiveAnnouncements() {
    listener_->socket.async_wait(asio::socket_base::wait_read,
                                 [self = shared_from_this()](const std::error_code& error) {
                                     if (self->closed_ || error) return;
                                     // Datagrams left over after a full batch make the next wait
                                     // complete at once, after handlers already queued.
                                     if (self->readAnnouncements() && !self->closed_) self->receiveAnnouncements();
                                 });
}

// recvmsg by hand: asio hands out no control messages, and the interface index is one.
bool SsdpSockets::readAnnouncements() {
    auto& buffer = listener_->buffer;
    for (int read = 0; read < announcementsPerWake && !closed_; ++read) {
        // The headers are built anew each turn because recvmsg overwrites their lengths.
        sockaddr_in from{};
        iovec data{buffer.data(), buffer.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const auto size = ::recvmsg(listener_->socket.native_handle(), &message, MSG_DONTWAIT);
        // An empty socket ends the batch normally, and so does an interrupted call; any other
        // error stops the listening for good.
        if (size < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (from.sin_family != AF_INET) continue;

        std::optional<unsigned> index;
        for (auto* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info{};
            // Copied out because the control data need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            index = static_cast<unsigned>(info.ipi_ifindex);
        }
        // The kernel gives the address in network byte order, while address_v4 takes its number in
        // host order.
        const asio::ip::address_v4 sender(ntohl(from.sin_addr.s_addr));
        if (!index || isOwn(sender)) continue;
        // Of the arrival interface's addresses, the one whose network holds the sender.
        const Interface* arrival = nullptr;
        for (const auto& interface : interfaces_) {
            if (interface.index != *index) continue;
            if (!arrival) arrival = &interface;
            if (onNetwork(interface.network, sender)) {
                arrival = &interface;
                break;
            }
        }
        // A longer datagram fills the buffer, which is one byte longer than any that is read.
        if (arrival) heard_(std::string_view(buffer.data(), static_cast<std::size_t>(size)), sender, arrival->network);
    }
    return true;
}

}  // namespace kelmora
