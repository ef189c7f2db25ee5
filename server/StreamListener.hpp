#pragma once

#include "dispatch/SerialQueue.hpp"
#include "server/TcpListener.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace kelmora {

// The listening side of the stream server as the server sees it: the operations it calls on its
// TCP listener. Production uses TcpListener (tcpStreamListeners()); tests substitute listeners
// that never become ready or never report their end.
//
// Threads: as TcpListener — handlers set before start(); start() and cancel() on the queue;
// handlers run on the queue.
class StreamListener {
public:
    using State = TcpListener::State;
    using StateHandler = TcpListener::StateHandler;
    using ConnectionHandler = TcpListener::ConnectionHandler;

    StreamListener() = default;
    StreamListener(const StreamListener&) = delete;
    StreamListener& operator=(const StreamListener&) = delete;
    virtual ~StreamListener() = default;

    virtual void setStateHandler(StateHandler handler) = 0;
    virtual void setConnectionHandler(ConnectionHandler handler) = 0;
    virtual void start() = 0;
    virtual void cancel() = 0;
};

// Makes the listener for one address and port without binding anything yet; on failure it sets
// `error` and returns null. Called on the thread that constructs the server.
using StreamListenerFactory = std::function<std::shared_ptr<StreamListener>(
    SerialQueue& queue, const std::string& host, std::uint16_t port, std::error_code& error)>;

// Listeners on real TCP sockets.
StreamListenerFactory tcpStreamListeners();

}  // namespace kelmora
