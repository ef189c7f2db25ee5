/*
 * Wraps a connected socket so that reads, queued writes and state reports complete as handlers on
 * one serial queue. Sends pass through a queue that is written until the kernel is full, then
 * continued by a wait for writability; streaming callers bypass that queue and write directly.
 * Both ways of writing share the stored send error and the flag for a pending wait, so only one of
 * them may be in use at a time. Completions hold the connection weakly and return silently once it
 * is gone.
 */
#include "server/TcpConnection.hpp"

#include "server/AsioError.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cassert>
#include <cerrno>
#include <utility>

namespace kelmora {

namespace {

std::string hostText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

// What asio reports for operations ended by closing the socket.
std::error_code canceled() {
    return {ECANCELED, std::system_category()};
}

}  // namespace

TcpConnection::TcpConnection(SerialQueue& queue, asio::ip::tcp::socket socket)
    : queue_(queue), socket_(std::move(socket)) {
    std::error_code error;
    socket_.set_option(asio::ip::tcp::no_delay(true), error);
    // Writing relies on this: write_some() must return would_block when the kernel is full instead
    // of blocking the queue's thread.
    socket_.non_blocking(true, error);
    // The call overwrites whatever error the two options left, so a refused option does not matter
    // here. If the peer is already gone, both strings stay empty.
    auto remote = socket_.remote_endpoint(error);
    if (!error) {
        remoteHost_ = hostText(remote.address());
        remoteDescription_ = remoteHost_ + ":" + std::to_string(remote.port());
    }
}

TcpConnection::~TcpConnection() = default;

std::size_t TcpConnection::unacknowledgedBytes() {
    assert(queue_.isCurrent());
    int queued = 0;
    if (!socket_.is_open() || ::ioctl(socket_.native_handle(), SIOCOUTQ, &queued) != 0) return 0;
    return queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

void TcpConnection::setStateHandler(StateHandler handler) {
    stateHandler_ = std::move(handler);
}

void TcpConnection::start() {
    assert(queue_.isCurrent());
    queue_.async([weak = weak_from_this()] {
        // The flags are tested when the posted block runs, so a cancel() made right after start()
        // suppresses ready.
        if (auto self = weak.lock(); self && !self->failed_ && !self->cancelled_) self->report(State::ready, {});
    });
}

void TcpConnection::receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler) {
    assert(queue_.isCurrent());
    assert(!receiving_ && minimum >= 1 && minimum <= maximum);
    if (cancelled_) {
        // Posted to keep the handler out of this call. receiving_ stays false, as no read is under
        // way.
        queue_.async([weak = weak_from_this(), handler = std::move(handler)] {
            if (weak.lock()) handler({}, false, canceled());
        });
        return;
    }
    receiving_ = true;
    // The buffer is allocated at its maximum size once and cut to the bytes received at the end.
    readMore(std::make_shared<Bytes>(maximum), 0, minimum, std::move(handler));
}

void TcpConnection::readMore(std::shared_ptr<Bytes> buffer, std::size_t filled, std::size_t minimum,
                             ReceiveHandler handler) {
    auto space = asio::buffer(buffer->data() + filled, buffer->size() - filled);
    // The lambda shares ownership of the buffer, which keeps the memory behind `space` valid until
    // the read completes, even if the connection goes first.
    socket_.async_read_some(space, [weak = weak_from_this(), buffer, filled, minimum, handler = std::move(handler)](
                                       std::error_code error, std::size_t count) mutable {
        auto self = weak.lock();
        if (!self) return;
        filled += count;
        bool endOfInput = error == asio::error::eof;
        error = endOfInput ? std::error_code() : plainError(error);
        // With minimum 4 and maximum 10, a first read of 3 bytes starts another with room for 7;
        // if that brings 5, the handler gets 8. Because minimum never exceeds maximum, there is
        // always room left when reading goes on.
        if (!endOfInput && !error && filled < minimum) {
            self->readMore(std::move(buffer), filled, minimum, std::move(handler));
            return;
        }
        // Cleared before the handler runs, so that the handler can call receive() again.
        self->receiving_ = false;
        if (error && error != std::errc::operation_canceled) self->fail(error);
        // Bytes that arrived before an end of input or an error are still handed over, even when
        // fewer than the minimum.
        buffer->resize(filled);
        handler(std::move(*buffer), endOfInput, error);
    });
}

void TcpConnection::send(SharedBytes bytes, SendHandler handler) {
    assert(queue_.isCurrent() && bytes);
    unsent_ += bytes->size();
    sends_.push_back({std::move(bytes), std::move(handler)});
    // While a wait is pending the kernel was full; its completion will reach this entry in turn,
    // behind the earlier ones.
    if (!waitingToWrite_) writeQueued();
}

void TcpConnection::sendEndOfStream(SendHandler handler) {
    assert(queue_.isCurrent());
    sends_.push_back({nullptr, std::move(handler)});
    if (!waitingToWrite_) writeQueued();
}

// Writes as much of the queue as the kernel takes now; when it takes no more, waits until the
// socket is writable again. Every finished send's handler is posted, so none runs inside send().
void TcpConnection::writeQueued() {
    while (!sends_.empty()) {
        if (!writeFront()) {
            waitingToWrite_ = true;
            socket_.async_wait(asio::ip::tcp::socket::wait_write, [weak = weak_from_this()](std::error_code error) {
                auto self = weak.lock();
                if (!self) return;
                self->waitingToWrite_ = false;
                // A stored error is kept: after cancel() the aborted wait must not replace it or
                // report a failure. The writeQueued() call below then finishes all queued sends
                // with it.
                if (error && !self->sendError_) {
                    self->sendError_ = plainError(error);
                    if (self->sendError_ != std::errc::operation_canceled) self->fail(self->sendError_);
                }
                self->writeQueued();
            });
            return;
        }
    }
}

// False when the kernel took nothing more of the front send; true when it is finished.
bool TcpConnection::writeFront() {
    PendingSend& next = sends_.front();
    // Comes before the half-close, so an end of stream queued behind a failed send fails too and
    // shutdown() is not tried.
    if (sendError_) {
        finishFront(sendError_);
        return true;
    }
    if (!next.bytes) {
        std::error_code error;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_send, error);
        finishFront(plainError(error));
        return true;
    }
    std::error_code error;
    const std::size_t count =
        socket_.write_some(asio::buffer(next.bytes->data() + next.written, next.bytes->size() - next.written), error);
    // Progress is kept in the entry, so the next call continues behind it. True after a partial
    // write only means that the loop should try again.
    next.written += count;
    unsent_ -= count;
    if (error == asio::error::would_block || error == asio::error::try_again) return false;
    if (error) {
        sendError_ = plainError(error);
        fail(sendError_);
        finishFront(sendError_);
        return true;
    }
    if (next.written == next.bytes->size()) finishFront({});
    return true;
}

void TcpConnection::finishFront(std::error_code error) {
    PendingSend finished = std::move(sends_.front());
    sends_.pop_front();
    // Takes off what was never written, keeping unsent_ exact: a 1000-byte block stopped after 600
    // bytes has already lowered it by 600, and the remaining 400 go here.
    if (finished.bytes) unsent_ -= finished.bytes->size() - finished.written;
    queue_.async([weak = weak_from_this(), done = std::move(finished.done), error] {
        if (weak.lock()) done(error);
    });
}

void TcpConnection::limitSendBuffer(int bytes) {
    assert(queue_.isCurrent());
    std::error_code ignored;
    socket_.set_option(asio::socket_base::send_buffer_size(bytes), ignored);
}

std::size_t TcpConnection::writeSome(std::span<const std::uint8_t> bytes, std::error_code& error) {
    assert(queue_.isCurrent() && sends_.empty());
    error = sendError_;
    if (error || bytes.empty()) return 0;
    const std::size_t count = socket_.write_some(asio::buffer(bytes.data(), bytes.size()), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
        // A full kernel buffer is no failure to the caller, who sees a count of 0 without an error
        // and can call awaitWritable().
        error = {};
        return 0;
    }
    if (error) {
        sendError_ = plainError(error);
        error = sendError_;
        fail(sendError_);
    }
    return count;
}

void TcpConnection::setWritableHandler(std::function<void()> handler) {
    writable_ = std::move(handler);
}

void TcpConnection::awaitWritable() {
    assert(queue_.isCurrent() && !waitingToWrite_);
    waitingToWrite_ = true;
    socket_.async_wait(asio::ip::tcp::socket::wait_write, [weak = weak_from_this()](std::error_code error) {
        auto self = weak.lock();
        if (!self) return;
        self->waitingToWrite_ = false;
        if (error && !self->sendError_) {
            self->sendError_ = plainError(error);
            if (self->sendError_ != std::errc::operation_canceled) self->fail(self->sendError_);
        }
        // Runs after a failed wait as well, so the caller learns of the error from its next
        // writeSome(). The flag is already cleared, so the handler may wait again.
        if (self->writable_) self->writable_();
    });
}

std::optional<TcpDelivery> TcpConnection::delivery() {
    if (!socket_.is_open()) return std::nullopt;
    return TcpDelivery::read(socket_.native_handle());
}

void TcpConnection::abort() {
    assert(queue_.isCurrent());
    std::error_code ignored;
    // Lingering for zero seconds turns the close into a reset. It has to be set before cancel()
    // closes the socket.
    if (socket_.is_open()) socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    cancel();
}

void TcpConnection::cancel() {
    assert(queue_.isCurrent());
    if (cancelled_) return;
    cancelled_ = true;
    // Set before closing, because closing ends a pending wait, whose handler drains the queued
    // sends with this error.
    if (!sendError_) sendError_ = canceled();
    std::error_code ignored;
    socket_.close(ignored);
    queue_.async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->report(State::cancelled, {});
    });
}

void TcpConnection::fail(std::error_code error) {
    // Reading and writing can both meet the same broken connection; only the first report gets
    // through, and none after cancel().
    if (failed_ || cancelled_) return;
    failed_ = true;
    report(State::failed, error);
}

void TcpConnection::report(State state, std::error_code error) {
    // A copy, so that the handler may replace itself.
    if (StateHandler handler = stateHandler_) handler(state, error);
}

}  // namespace kelmora
