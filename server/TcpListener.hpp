#pragma once

#include "dispatch/SerialQueue.hpp"
#include "platform/SystemReason.hpp"
#include "server/TcpConnection.hpp"

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace kelmora {

// A TCP listening socket bound to one local IPv4 address and port, driven by its serial queue.
// It reports its states and hands over every accepted connection, not yet started.
//
// States after start(): ready once bound and listening; failed(error) when binding or
// listening fails (an occupied port is std::errc::address_in_use, tested with
// `error == std::errc::address_in_use`) or accepting fails for good; waiting(error) while
// accepting is held up by a lack of resources (descriptors, memory), followed by ready once
// it works again. cancelled is reported exactly once, after cancel(), whatever came before.
// setup is never reported. Nothing is bound before start(), so a busy port shows up per start
// as failed(address_in_use) and a fresh listener can simply be made for another attempt.
// SO_REUSEADDR is set, so connections of an earlier run left in TIME_WAIT do not block the
// port, while a socket that really listens on it still does.
//
// Threads: create() from any thread; the two handlers are set before start(), from one thread;
// start(), cancel() and localPort() only on the queue. Handlers run on the queue, never inside
// start() or cancel(). Pending work holds the listener weakly: once the last reference is
// dropped the socket is closed and no handler is called any more. Destroy it before its queue.
class TcpListener : public std::enable_shared_from_this<TcpListener> {
public:
    // waiting and failed carry the error; the other states carry none.
    enum class State { setup, waiting, ready, failed, cancelled };

    using StateHandler = std::function<void(State state, std::error_code error)>;
    using ConnectionHandler = std::function<void(std::shared_ptr<TcpConnection> connection)>;

    // A listener for `host` (IPv4 dotted quad) and `port`; port 0 lets the system pick one
    // (see localPort()). A host that is not an IPv4 address fails at once with
    // std::errc::invalid_argument in `error` and no listener.
    static std::shared_ptr<TcpListener> create(SerialQueue& queue, const std::string& host, std::uint16_t port,
                                               std::error_code& error);

    // Use create().
    TcpListener(SerialQueue& queue, asio::ip::tcp::endpoint endpoint);
    ~TcpListener();

    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    void setStateHandler(StateHandler handler);
    void setConnectionHandler(ConnectionHandler handler);

    // Binds and listens; the outcome is reported through the state handler. Once only.
    void start();

    // Stops accepting and closes the socket; cancelled follows. Idempotent.
    void cancel();

    // The bound port once ready, else 0.
    std::uint16_t localPort() const;

    // A listener or connection error as the application words it.
    static SystemError describe(const std::error_code& error);

private:
    std::error_code bindAndListen();
    void acceptNext();
    void accepted(std::error_code error);
    void report(State state, std::error_code error);

    SerialQueue& queue_;
    asio::ip::tcp::endpoint endpoint_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer retry_;
    StateHandler stateHandler_;
    ConnectionHandler connectionHandler_;
    bool started_ = false;
    bool waiting_ = false;
    bool finished_ = false;  // failed or cancelled
    bool cancelled_ = false;
};

}  // namespace kelmora
