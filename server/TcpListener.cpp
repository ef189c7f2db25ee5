/*
 * Opens a listening socket and turns each connection accepted from it into a TcpConnection for the
 * connection handler. Accepting is a loop of single steps: wait until the socket is readable, take
 * one connection, wait again. A lack of descriptors or memory puts a timer between two steps,
 * while an error that cannot be waited out closes the socket and ends the loop. Outcomes of
 * start() and cancel() are posted to the queue, but the accept step calls the handlers directly,
 * as it already runs there.
 */
#include "server/TcpListener.hpp"

#include "platform/SystemReason.hpp"
#include "server/AsioError.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <utility>

namespace kelmora {

namespace {

// How long accepting pauses after running out of descriptors or memory.
constexpr std::chrono::seconds resourceRetry{1};

std::error_code lastError() {
    return {errno, std::system_category()};
}

}  // namespace

std::shared_ptr<TcpListener> TcpListener::create(SerialQueue& queue, const std::string& host, std::uint16_t port,
                                                 std::error_code& error) {
    std::error_code parseError;
    auto address = asio::ip::make_address_v4(host, parseError);
    if (parseError) {
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    error.clear();
    // The endpoint is only stored; no socket exists until start().
    return std::make_shared<TcpListener>(queue, asio::ip::tcp::endpoint(address, port));
}

TcpListener::TcpListener(SerialQueue& queue, asio::ip::tcp::endpoint endpoint)
    : queue_(queue), endpoint_(endpoint), acceptor_(queue.context()), retry_(queue.context()) {}

TcpListener::~TcpListener() = default;

void TcpListener::setStateHandler(StateHandler handler) {
    stateHandler_ = std::move(handler);
}

void TcpListener::setConnectionHandler(ConnectionHandler handler) {
    connectionHandler_ = std::move(handler);
}

void TcpListener::start() {
    assert(queue_.isCurrent());
    // A listener cancelled before its start never binds.
    if (started_ || cancelled_) return;
    started_ = true;
    std::error_code error = bindAndListen();
    queue_.async([weak = weak_from_this(), error] {
        auto self = weak.lock();
        if (!self || self->cancelled_) return;
        self->report(error ? State::failed : State::ready, error);
    });
    if (error) {
        // The failure is already on its way through the block posted above; this marks that no
        // accepting follows.
        finished_ = true;
    } else {
        acceptNext();
    }
}

std::error_code TcpListener::bindAndListen() {
    // Made here rather than by asio, so that no child process inherits the listening socket.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return lastError();
    std::error_code error;
    acceptor_.assign(asio::ip::tcp::v4(), fd, error);
    // The acceptor owns the descriptor only after a successful assign, so until then it must be
    // closed by hand.
    if (error) {
        ::close(fd);
        return plainError(error);
    }
    // Has to precede bind(), which is where the option takes effect.
    acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint_, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        std::error_code ignored;
        acceptor_.close(ignored);
    }
    return plainError(error);
}

void TcpListener::acceptNext() {
    // Waits for readability only and leaves the accepting to accepted(), where accept4() sets
    // close-on-exec in the same step. Each call covers one wait, so accepted() must call again to
    // keep the listener going.
    acceptor_.async_wait(asio::ip::tcp::acceptor::wait_read, [weak = weak_from_this()](const std::error_code& error) {
        if (auto self = weak.lock()) self->accepted(plainError(error));
    });
}

void TcpListener::accepted(std::error_code error) {
    // A wait may have completed before cancel() ran, with its handler still to come.
    if (cancelled_ || finished_) return;
    int fd = -1;
    if (!error) {
        fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) error = lastError();
    }
    if (fd >= 0) {
        if (waiting_) {
            // The first connection taken after a shortage ends it; ready is reported before that
            // connection is handed over.
            waiting_ = false;
            report(State::ready, {});
        }
        asio::ip::tcp::socket socket(queue_.context());
        socket.assign(asio::ip::tcp::v4(), fd, error);
        if (error) {
            ::close(fd);
        } else if (connectionHandler_) {
            // The socket owns the descriptor by now, so without a connection handler it closes the
            // connection when it leaves scope.
            connectionHandler_(std::make_shared<TcpConnection>(queue_, std::move(socket)));
        }
        // Either handler above may have called cancel(), which closes the acceptor.
        if (!cancelled_) acceptNext();
        return;
    }
    switch (error.value()) {
        case EAGAIN:
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            // The connection went away before it was taken; nothing is wrong with the listener.
            acceptNext();
            return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Reported once per shortage: if five retries in a row fail, the state handler still
            // sees a single waiting.
            if (!waiting_) {
                waiting_ = true;
                report(State::waiting, error);
            }
            // The connection not taken keeps the socket readable, so waiting on it at once would
            // spin without pause.
            retry_.expires_after(resourceRetry);
            retry_.async_wait([weak = weak_from_this()](const std::error_code& timerError) {
                auto self = weak.lock();
                // The flag is tested besides the timer's error because the timer may have expired
                // before cancel(), or been set after the state handler called it.
                if (self && !timerError && !self->cancelled_) self->acceptNext();
            });
            return;
        default:
            // Set before the report, so the listener already counts as finished when the handler
            // runs.
            finished_ = true;
            std::error_code ignored;
            acceptor_.close(ignored);
            report(State::failed, error);
    }
}

void TcpListener::cancel() {
    assert(queue_.isCurrent());
    if (cancelled_) return;
    cancelled_ = true;
    std::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    queue_.async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->report(State::cancelled, {});
    });
}

std::uint16_t TcpListener::localPort() const {
    assert(queue_.isCurrent());
    std::error_code error;
    // A listener made with port 0 gets the number the system picked here; a socket not open gives
    // an error and thus 0.
    auto local = acceptor_.local_endpoint(error);
    return error ? 0 : local.port();
}

SystemError TcpListener::describe(const std::error_code& anyError) {
    std::error_code error = plainError(anyError);
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        // Both categories carry errno values on this platform, so the number can be worded by
        // osError(); other categories only have their own message.
        return osError(error.value());
    }
    return {SystemReason::other, error.message()};
}

void TcpListener::report(State state, std::error_code error) {
    // A copy, so that the handler may replace itself.
    if (StateHandler handler = stateHandler_) handler(state, error);
}

}  // namespace kelmora
