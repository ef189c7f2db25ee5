/*
 * Lets a test thread drive a TcpListener that lives on a SerialQueue and play the client against
 * it with a real socket. The listener's handlers put states and accepted connections into
 * mailboxes, and the test thread takes them out with a time-out, so a lost event gives an empty
 * result and not a hang. A test builds the listener, waits for ready to learn the port, connects a
 * blocking socket to it and then picks up the accepted connection. Calls on the listener after its
 * creation and set-up go through the queue's sync.
 */
#pragma once

#include "dispatch/SerialQueue.hpp"
#include "server/TcpConnection.hpp"
#include "server/TcpListener.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kelmora::test {

using namespace std::chrono_literals;

// Values handed from the queue's handlers to the test thread.
template <typename T>
class Mailbox {
public:
    void put(T value) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(value));
        changed_.notify_all();
    }

    // An item that is already there is returned without waiting, since the condition is tested
    // first. A time-out of 0ms therefore only polls, and nullopt means nothing came in time.
    std::optional<T> take(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return !items_.empty(); })) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
};

template <typename State>
struct StateEvent {
    State state;
    std::error_code error;
};

// A listener on 127.0.0.1 and a port of the system's choice, recording its states and the
// connections it accepts.
struct Accepting {
    Accepting(SerialQueue& queue, std::uint16_t wanted = 0) : queue(queue) {
        std::error_code error;
        listener = TcpListener::create(queue, "127.0.0.1", wanted, error);
        EXPECT_FALSE(error);
        listener->setStateHandler([this](TcpListener::State state, std::error_code error) {
            states.put({state, error});
        });
        listener->setConnectionHandler([this](std::shared_ptr<TcpConnection> c) { connections.put(std::move(c)); });
        // Started after both handlers are set, so the first state and the first connection already
        // reach the mailboxes.
        queue.sync([&] { listener->start(); });
    }

    // Waits for ready and returns the bound port.
    std::uint16_t ready() {
        // Takes the oldest recorded state, so ready has to be the first one and a second call
        // would wait for another event.
        auto event = states.take();
        EXPECT_TRUE(event && event->state == TcpListener::State::ready);
        return queue.sync([&] { return listener->localPort(); });
    }

    void cancel() {
        queue.sync([&] { listener->cancel(); });
    }

    ~Accepting() {
        // The listener reference and the connections not yet taken are dropped on the queue. The
        // loop ends when the poll finds the mailbox empty.
        queue.sync([&] {
            listener.reset();
            while (connections.take(0ms)) {
            }
        });
    }

    SerialQueue& queue;
    std::shared_ptr<TcpListener> listener;
    Mailbox<StateEvent<TcpListener::State>> states;
    Mailbox<std::shared_ptr<TcpConnection>> connections;
};

// The far end of a connection: a plain blocking socket on the test thread.
class Peer {
public:
    explicit Peer(std::uint16_t port, const char* source = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local = address(source, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in remote = address("127.0.0.1", port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~Peer() {
        if (fd_ >= 0) ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return connected_; }

    std::uint16_t localPort() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

    void write(const std::string& text) {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed check; without it
        // SIGPIPE could end the test process.
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    // Closes with a reset instead of an orderly close.
    void reset() {
        // Lingering switched on with zero seconds makes close() drop unsent data and send a reset.
        linger option{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        ::close(fd_);
        // Keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
    }

    // Reads until `count` bytes have come, end of file, an error or the time-out.
    struct Reading {
        std::string bytes;
        bool closed = false;  // end of file or a connection error
    };
    Reading read(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        Reading result;
        // One deadline covers the whole read: with 10 s and a first chunk after 4 s, 6 s are left
        // for the rest.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (result.bytes.size() < count) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd watch{fd_, POLLIN, 0};
            if (left <= 0ms || ::poll(&watch, 1, int(left.count())) <= 0) break;
            char buffer[65536];
            // Never asks for more than is missing, so later bytes stay in the socket for the next
            // read. For a count of 70000 the first call asks for 65536 bytes and, if that is
            // filled, the next for 4464.
            ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, count - result.bytes.size()), 0);
            if (got <= 0) {
                result.closed = true;
                break;
            }
            result.bytes.append(buffer, std::size_t(got));
        }
        return result;
    }

private:
    static sockaddr_in address(const char* host, std::uint16_t port) {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &result.sin_addr);
        return result;
    }

    int fd_;
    bool connected_ = false;
};

}  // namespace kelmora::test
