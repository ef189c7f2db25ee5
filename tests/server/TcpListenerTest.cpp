/*
 * Exercises TcpListener over real loopback sockets and checks what it reports through its state
 * and connection handlers. The listener works on a SerialQueue while the test thread waits on
 * mailboxes for states and connections, entering the queue with sync where it must touch a
 * listener or connection there. Two tests hold the queue with a task that waits on a promise, so
 * that a situation is complete before the listener can react to it. Port 0 lets the kernel pick a
 * free port.
 */
#include "server/TcpListener.hpp"

#include "tests/server/TcpTestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace kelmora;
using namespace kelmora::test;
using namespace std::chrono_literals;

namespace {

using State = TcpListener::State;

TEST(TcpListener, AcceptsConnectionsAndNamesThePeerInDottedQuad) {
    SerialQueue queue("test.tcp");
    Accepting accepting(queue);
    std::uint16_t port = accepting.ready();
    ASSERT_NE(port, 0);
    for (const char* source : {"127.0.0.1", "127.0.0.2"}) {
        Peer peer(port, source);
        ASSERT_TRUE(peer.connected());
        auto connection = accepting.connections.take();
        ASSERT_TRUE(connection);
        EXPECT_EQ((*connection)->remoteHost(), source);
        EXPECT_EQ((*connection)->remoteDescription(), std::string(source) + ":" + std::to_string(peer.localPort()));
        // Dropped on the queue, so that if this is the last reference the connection is destroyed
        // there and not on the test thread.
        queue.sync([&] { connection->reset(); });
    }
    EXPECT_EQ(accepting.states.size(), 0u);
}

TEST(TcpListener, AnOccupiedPortFailsWithAddressInUse) {
    SerialQueue queue("test.tcp");
    Accepting first(queue);
    std::uint16_t port = first.ready();

    Accepting second(queue, port);
    auto event = second.states.take();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->state, State::failed);
    EXPECT_EQ(event->error, std::errc::address_in_use);
    EXPECT_EQ(TcpListener::describe(event->error).reason, SystemReason::addressInUse);
    EXPECT_EQ(queue.sync([&] { return second.listener->localPort(); }), 0);

    // Also when the holder is some other program's socket without SO_REUSEADDR.
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back in network byte
    // order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&address), &length);
    Accepting third(queue, ntohs(address.sin_port));
    event = third.states.take();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->state, State::failed);
    EXPECT_EQ(event->error, std::errc::address_in_use);
    ::close(other);
}

TEST(TcpListener, ReportsCancelledExactlyOnceWhateverCameBefore) {
    SerialQueue queue("test.tcp");
    Accepting holder(queue);
    std::uint16_t busy = holder.ready();
    for (std::uint16_t wanted : {std::uint16_t(0), busy}) {
        Accepting accepting(queue, wanted);
        auto first = accepting.states.take();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->state, wanted == 0 ? State::ready : State::failed);
        accepting.cancel();
        accepting.cancel();
        auto second = accepting.states.take();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->state, State::cancelled);
        // The cancelled report carries no error, even in the round where the listener had failed
        // before.
        EXPECT_FALSE(second->error);
        EXPECT_FALSE(accepting.states.take(50ms));
    }
}

TEST(TcpListener, HandsOverNoConnectionThatWasWaitingWhenCancelled) {
    SerialQueue queue("test.tcp");
    Accepting accepting(queue);
    std::uint16_t port = accepting.ready();
    std::unique_ptr<Peer> peer;
    // Connecting and cancelling in one queue task leaves the listener no turn in between to take
    // the connection.
    queue.sync([&] {
        // The kernel completes the handshake on its own; the connection waits to be taken.
        peer = std::make_unique<Peer>(port);
        accepting.listener->cancel();
    });
    EXPECT_TRUE(peer->connected());
    // The waiting peer sees its connection end instead of hanging on a listener that is gone.
    EXPECT_TRUE(peer->read(1).closed);
    EXPECT_FALSE(accepting.connections.take(50ms));
}

TEST(TcpListener, WaitsWhileOutOfDescriptorsAndRecovers) {
    SerialQueue queue("test.tcp");
    Accepting accepting(queue);
    std::uint16_t port = accepting.ready();
    std::promise<void> release;
    // Holds the queue so the connection stays untaken until the limit is in place. The peer must
    // connect before that, as its socket needs a descriptor too.
    queue.async([gate = release.get_future().share()] { gate.wait(); });
    Peer peer(port);
    ASSERT_TRUE(peer.connected());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int lowestFree = 0;
    // F_GETFD fails on the first unused number. With 0 to 11 open the result is 12, and a limit of
    // 12 allows only numbers up to 11, so accept finds none.
    while (::fcntl(lowestFree, F_GETFD) != -1)
        ++lowestFree;
    // Only the soft limit drops; the hard one stays, so the saved value can be restored without
    // privileges.
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    release.set_value();

    // The limit covers the whole process, so it is restored before any assertion can leave the
    // test.
    auto waiting = accepting.states.take();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->state, State::waiting);
    EXPECT_EQ(waiting->error, std::errc::too_many_files_open);
    auto ready = accepting.states.take();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->state, State::ready);
    // The peer never reconnected: this is the same connection, kept pending through the shortage.
    EXPECT_TRUE(accepting.connections.take());
}

// Another test process may take the port in the moment it is free, so a failed attempt is
// repeated with a fresh port; without SO_REUSEADDR every attempt fails.
TEST(TcpListener, RestartsOnAPortWhoseOldConnectionsWaitInTimeWait) {
    SerialQueue queue("test.tcp");
    bool restarted = false;
    for (int attempt = 0; attempt < 3 && !restarted; ++attempt) {
        std::uint16_t port;
        {
            // The inner scope destroys the first listener and the peer before the port is bound
            // again.
            Accepting first(queue);
            port = first.ready();
            Peer peer(port);
            auto connection = first.connections.take();
            ASSERT_TRUE(connection);
            // Closing from our side first leaves our end of the connection in TIME_WAIT.
            queue.sync([&] { (*connection)->cancel(); });
            // Waiting for the close here ensures that the peer, destroyed at the end of the scope,
            // does not close first.
            EXPECT_TRUE(peer.read(1).closed);
            first.cancel();
            queue.sync([&] { connection->reset(); });
        }
        Accepting second(queue, port);
        auto event = second.states.take();
        ASSERT_TRUE(event);
        restarted = event->state == State::ready;
    }
    EXPECT_TRUE(restarted);
}

// The refusal comes from create itself, without a start or a state report. "127.0.0" is included
// because inet_aton would accept such a short form.
TEST(TcpListener, RejectsAnythingButAnIPv4AddressAtOnce) {
    SerialQueue queue("test.tcp");
    for (const char* host : {"", "localhost", "::1", "127.0.0", "256.0.0.1", " 127.0.0.1", "127.0.0.1 "}) {
        std::error_code error;
        EXPECT_EQ(TcpListener::create(queue, host, 8765, error), nullptr) << host;
        EXPECT_EQ(error, std::errc::invalid_argument) << host;
    }
}

TEST(TcpListener, DroppingAListeningListenerClosesItAndCallsNothing) {
    SerialQueue queue("test.tcp");
    std::error_code error;
    auto listener = TcpListener::create(queue, "127.0.0.1", 0, error);
    Mailbox<int> calls;
    listener->setStateHandler([&](State, std::error_code) { calls.put(1); });
    listener->setConnectionHandler([&](std::shared_ptr<TcpConnection>) { calls.put(2); });
    // Reading the port in the same task as start requires that the socket is bound when start
    // returns.
    std::uint16_t port = queue.sync([&] {
        listener->start();
        return listener->localPort();
    });
    // Takes the ready report out, so that the final count covers only calls made after the drop.
    EXPECT_EQ(calls.take(), 1);  // ready
    // A connection waits to be taken while the queue is busy; the listener goes meanwhile,
    // dropped from outside the queue, the way the owner of a stopped server goes.
    std::promise<void> release;
    queue.async([gate = release.get_future().share()] { gate.wait(); });
    Peer peer(port);
    EXPECT_TRUE(peer.connected());
    listener.reset();
    release.set_value();
    EXPECT_TRUE(peer.read(1).closed);
    // An empty task on a serial queue returns after everything queued earlier, so a late handler
    // call would already be counted.
    queue.sync([] {});
    EXPECT_EQ(calls.size(), 0u);
}

}  // namespace
