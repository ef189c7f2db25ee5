/*
 * Answers SSDP searches from a background thread and sends single datagrams from chosen local
 * addresses. SsdpResponder forwards to its Worker, whose constructor prepares the socket and then
 * starts the loop that receives, records and answers. The callback's replies leave either through
 * that same socket or through a short-lived SsdpSender bound to the address the reply names. The
 * recorded searches are shared between the loop and callers under a mutex, while the port is fixed
 * before the thread starts and needs no lock.
 */
#include "tests/session/SsdpResponder.hpp"

#include "platform/FileDescriptor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace kelmora {

namespace {

in_addr ipv4(const std::string& text) {
    in_addr address{};
    // inet_pton returns 0 for malformed text without setting errno, so the error code is given
    // explicitly.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) throw std::system_error(EINVAL, std::generic_category());
    return address;
}

// Reads errno, so the system call has to be made directly in the argument, with nothing in between
// that could overwrite it.
void check(int result, const char* what) {
    if (result != 0) throw std::system_error(errno, std::generic_category(), what);
}

FileDescriptor udpSocket() {
    FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) throw std::system_error(errno, std::generic_category(), "socket");
    return socket;
}

}  // namespace

class SsdpResponder::Worker {
public:
    Worker(const std::string& address, std::uint16_t port, const std::vector<std::string>& joinOn, Answer answer)
        : socket_(udpSocket()), answer_(std::move(answer)) {
        const int on = 1;
        // Has to precede bind, which is where the port conflict would be detected.
        check(::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), "SO_REUSEADDR");
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr = ipv4(address);
        check(::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), "bind");
        for (const auto& interface : joinOn) {
            ip_mreq membership{};
            membership.imr_multiaddr = local.sin_addr;
            membership.imr_interface = ipv4(interface);
            check(::setsockopt(socket_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership),
                  "IP_ADD_MEMBERSHIP");
        }
        // With port 0 the kernel chooses the port during bind, so the real number is read back
        // from the socket.
        socklen_t length = sizeof local;
        check(::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &length), "getsockname");
        port_ = ntohs(local.sin_port);
        // Started last, because run() uses the socket and callback at once and an earlier throw
        // would leave a running thread behind.
        thread_ = std::thread([this] { run(); });
    }

    ~Worker() {
        // The flag must be set before the join; the loop sees it after its current poll of at most
        // 20 ms, or once the answer in progress is finished.
        stopping_ = true;
        thread_.join();
    }

    std::uint16_t port() const { return port_; }

    std::vector<Search> searches() const {
        std::lock_guard lock(mutex_);
        return searches_;
    }

private:
    void run() {
        std::array<char, 65536> buffer{};
        while (!stopping_) {
            pollfd ready{socket_.get(), POLLIN, 0};
            // Timeouts and poll errors both go back to the stop check.
            if (::poll(&ready, 1, 20) <= 0) continue;
            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            const auto size = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&sender), &length);
            if (size <= 0) continue;
            const std::string request(buffer.data(), static_cast<std::size_t>(size));
            // rfind with position 0 tests only the start of the text, so this is a case-sensitive
            // prefix match.
            if (request.rfind("M-SEARCH ", 0) != 0) continue;
            {
                // The lock is released before the callback runs, so the callback may itself call
                // searches(). Recording comes before answering, so a searcher that holds a reply
                // finds its request already listed.
                std::lock_guard lock(mutex_);
                searches_.push_back({request, Clock::now()});
            }
            char address[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
            for (const auto& reply : answer_(request)) {
                if (reply.from.empty()) {
                    ::sendto(socket_.get(), reply.datagram.data(), reply.datagram.size(), 0,
                             reinterpret_cast<const sockaddr*>(&sender), length);
                } else {
                    // The port goes back to host order because send() converts it again. This
                    // socket is bound to a port of the kernel's choosing, so such a reply does not
                    // come from the responder's port.
                    SsdpSender(reply.from).send(reply.datagram, address, ntohs(sender.sin_port));
                }
            }
        }
    }

    FileDescriptor socket_;
    Answer answer_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Search> searches_;  // guarded by mutex_
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

SsdpResponder::SsdpResponder(const std::string& address, std::uint16_t port, const std::vector<std::string>& joinOn,
                             Answer answer)
    : worker_(std::make_unique<Worker>(address, port, joinOn, std::move(answer))) {}

SsdpResponder::~SsdpResponder() = default;

std::uint16_t SsdpResponder::port() const {
    return worker_->port();
}

std::vector<SsdpResponder::Search> SsdpResponder::searches() const {
    return worker_->searches();
}

void SsdpResponder::announce(const std::string& datagram, const std::string& group, std::uint16_t port,
                             const std::string& interface, const std::string& from) {
    SsdpSender(from, interface).send(datagram, group, port);
}

SsdpSender::SsdpSender(const std::string& source, const std::string& interface) : socket_(udpSocket()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port stays 0, so only the source address is fixed and the kernel picks a free port.
    local.sin_addr = ipv4(source);
    check(::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), "bind");
    if (!interface.empty()) {
        const auto outgoing = ipv4(interface);
        // Without this option the routing table would choose the interface for multicast.
        check(::setsockopt(socket_.get(), IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing), "IP_MULTICAST_IF");
    }
}

void SsdpSender::send(const std::string& datagram, const std::string& address, std::uint16_t port) const {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr = ipv4(address);
    if (::sendto(socket_.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target) < 0) {
        throw std::system_error(errno, std::generic_category(), "sendto");
    }
}

}  // namespace kelmora
