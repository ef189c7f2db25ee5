#pragma once

#include "dispatch/SerialQueue.hpp"
#include "server/TcpDelivery.hpp"

#include <asio.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace kelmora {

// One accepted TCP connection (TCP_NODELAY on), driven by its serial queue. Made by TcpListener
// and handed over not yet started.
//
// Threads: remoteHost() and remoteDescription() from any thread; everything else only on the
// queue. Every handler runs on the queue, never inside the call that registered it.
//
// Lifetime: the connection is shared_ptr-managed and its pending operations hold it only
// weakly. Dropping the last reference closes the socket; from then on no handler of this
// connection is called any more (they are destroyed unrun). While the connection lives, every
// receive and send handler is called exactly once.
//
// Errors are std::system_category codes, to be tested against std::errc values
// (`error == std::errc::connection_reset`); TcpListener::describe() words them.
class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
public:
    // failed carries the error; the other states carry none.
    enum class State { setup, ready, failed, cancelled };

    using Bytes = std::vector<std::uint8_t>;
    // Immutable and shared, so one block can be queued on many connections without copies.
    using SharedBytes = std::shared_ptr<const Bytes>;
    using StateHandler = std::function<void(State state, std::error_code error)>;
    // `endOfInput`: the peer closed its sending direction; `bytes` holds what came before.
    using ReceiveHandler = std::function<void(Bytes bytes, bool endOfInput, std::error_code error)>;
    using SendHandler = std::function<void(std::error_code error)>;

    // Takes over an open, connected socket of `queue`'s context.
    TcpConnection(SerialQueue& queue, asio::ip::tcp::socket socket);
    ~TcpConnection();

    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // The peer's IPv4 address in dotted-quad form ("192.168.1.20"); empty if the peer was gone
    // before it could be asked.
    const std::string& remoteHost() const { return remoteHost_; }
    // Host, colon and port: "192.168.1.20:50412".
    const std::string& remoteDescription() const { return remoteDescription_; }

    // Set before start(). Reports ready after start(); failed(error) once, when a receive or
    // send meets a connection error (the peer reset or went away); cancelled once, after
    // cancel(). Other states are not reported.
    void setStateHandler(StateHandler handler);

    void start();

    // Reads until at least `minimum` (≥ 1) and at most `maximum` bytes have arrived, or until
    // end of input or an error. One receive at a time. End of input is not an error: it comes
    // as `endOfInput` with an empty error.
    void receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler);

    // Queues `bytes` behind earlier sends and hands the kernel at once whatever it takes. The
    // handler runs once the kernel has taken all of them, or with the error that stopped them;
    // handlers run in send order. After the first error every later queued send fails with that
    // error too.
    void send(SharedBytes bytes, SendHandler handler);
    // Bytes of queued sends the kernel has not taken yet; exact at every moment, not only once
    // the handlers ran.
    std::size_t unsentBytes() const { return unsent_; }
    // Bytes the kernel has taken that the peer has not acknowledged yet (SIOCOUTQ): what is
    // still on its way. 0 once the socket is closed or when the kernel cannot tell.
    std::size_t unacknowledgedBytes();

    // Closes the sending direction (a half-close, the peer reads end of file) once everything
    // queued before has been sent; the peer's data can still be received.
    void sendEndOfStream(SendHandler handler);

    // Streaming, for a connection whose data then goes out through writeSome() alone (nothing
    // queued with send() meanwhile); none of it allocates.
    // Bounds what the kernel holds for the peer (SO_SNDBUF, which also keeps the kernel from
    // growing it; the kernel doubles the value for its bookkeeping).
    void limitSendBuffer(int bytes);
    // Hands the kernel at once what it takes of `bytes`: the count taken, 0 when it takes
    // nothing now. A connection error is returned in `error` and reported as failed.
    std::size_t writeSome(std::span<const std::uint8_t> bytes, std::error_code& error);
    // `handler` runs on the queue after each awaitWritable(), once the socket can take more (or
    // has failed or was cancelled). One wait at a time.
    void setWritableHandler(std::function<void()> handler);
    void awaitWritable();
    // What the kernel tells of the delivery so far; none once the socket is closed.
    std::optional<TcpDelivery> delivery();
    // Closes at once with a reset, so that the kernel drops what it still holds for the peer
    // instead of delivering it; otherwise like cancel().
    void abort();

    // Closes the socket at once. Receives and sends still pending, and any issued later,
    // complete afterwards with std::errc::operation_canceled; cancelled is reported. Idempotent.
    void cancel();

private:
    struct PendingSend {
        SharedBytes bytes;  // null: the end-of-stream half-close
        SendHandler done;
        std::size_t written = 0;
    };

    void report(State state, std::error_code error);
    void fail(std::error_code error);
    void writeQueued();
    bool writeFront();
    void finishFront(std::error_code error);
    void readMore(std::shared_ptr<Bytes> buffer, std::size_t filled, std::size_t minimum, ReceiveHandler handler);

    SerialQueue& queue_;
    asio::ip::tcp::socket socket_;
    std::string remoteHost_;
    std::string remoteDescription_;
    StateHandler stateHandler_;
    std::deque<PendingSend> sends_;
    std::size_t unsent_ = 0;
    std::error_code sendError_;
    std::function<void()> writable_;
    bool waitingToWrite_ = false;
    bool receiving_ = false;
    bool failed_ = false;
    bool cancelled_ = false;
};

}  // namespace kelmora
