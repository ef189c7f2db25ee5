#include "server/StreamClient.hpp"

#include "protocol/SonosError.hpp"

#include <cassert>
#include <chrono>
#include <utility>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto headTimeout = 5s;
constexpr auto endOfStreamClose = 1s;
constexpr std::size_t receiveMaximum = 2048;

const std::string notFoundResponse = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string unavailableResponse =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string okResponse(AudioFormat format) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + format.mimeType() +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}

}  // namespace

StreamClient::StreamClient(SerialQueue& queue, Id id, std::shared_ptr<TcpConnection> connection,
                           std::weak_ptr<Server> server)
    : queue_(queue), id_(id), connection_(std::move(connection)), server_(std::move(server)) {}

void StreamClient::start() {
    assert(queue_.isCurrent());
    std::weak_ptr<StreamClient> weak = weak_from_this();
    connection_->setStateHandler([weak](TcpConnection::State state, std::error_code) {
        auto self = weak.lock();
        if (!self) return;
        if (state == TcpConnection::State::failed) self->lost();
        if (state == TcpConnection::State::cancelled) self->close();
    });
    connection_->start();
    readHead();
    queue_.after(headTimeout, [weak] {
        if (auto self = weak.lock(); self && self->phase_ == Phase::reading) self->close();
    });
}

void StreamClient::readHead() {
    connection_->receive(1, receiveMaximum,
                         [weak = weak_from_this()](TcpConnection::Bytes bytes, bool endOfInput, std::error_code error) {
                             if (auto self = weak.lock()) self->headArrived(bytes, endOfInput, error);
                         });
}

void StreamClient::headArrived(const TcpConnection::Bytes& bytes, bool endOfInput, std::error_code error) {
    const auto server = server_.lock();
    const StreamSession* session = server ? server->session() : nullptr;
    if (phase_ != Phase::reading || !session) return;
    const RequestReader::Verdict verdict = request_.append(bytes, session->path);
    if (verdict == RequestReader::Verdict::tooLarge || error) {
        close();
    } else if (verdict != RequestReader::Verdict::incomplete) {
        request_ = RequestReader();
        answer(*session, verdict);
    } else if (endOfInput) {
        close();
    } else {
        readHead();
    }
}

void StreamClient::answer(const StreamSession& session, RequestReader::Verdict verdict) {
    if (verdict == RequestReader::Verdict::notFound) {
        sendResponse(notFoundResponse, nullptr);
        return;
    }
    const bool get = verdict == RequestReader::Verdict::get;
    const auto server = server_.lock();
    if (!server) return;
    server->requestArrived(get, connection_->remoteDescription());
    if (!get) {
        sendResponse(okResponse(session.format), nullptr);
        return;
    }
    const std::vector<std::uint8_t>* header = server->streamHeader();
    sendResponse(header ? okResponse(session.format) : unavailableResponse, header);
}

// A response without `streamStart` closes the connection once it is sent; with it, the start of
// the stream goes out in the same write and the client streams from then on.
void StreamClient::sendResponse(const std::string& response, const std::vector<std::uint8_t>* streamStart) {
    phase_ = streamStart ? Phase::streaming : Phase::closing;
    TcpConnection::Bytes bytes(response.begin(), response.end());
    if (streamStart) bytes.insert(bytes.end(), streamStart->begin(), streamStart->end());
    const bool closeAfter = !streamStart;
    connection_->send(std::make_shared<const TcpConnection::Bytes>(std::move(bytes)),
                      [weak = weak_from_this(), closeAfter](std::error_code error) {
                          auto self = weak.lock();
                          if (!self) return;
                          if (error) {
                              self->lost();
                          } else if (closeAfter) {
                              self->close();
                          }
                      });
    if (streamStart) watchInput();
}

void StreamClient::watchInput() {
    connection_->receive(1, receiveMaximum,
                         [weak = weak_from_this()](TcpConnection::Bytes, bool endOfInput, std::error_code error) {
                             auto self = weak.lock();
                             if (!self || self->phase_ != Phase::streaming) return;
                             if (error) {
                                 self->lost();
                             } else if (endOfInput) {
                                 self->inputEnded_ = true;  // the failure of the next send follows
                             } else {
                                 self->watchInput();
                             }
                         });
}

void StreamClient::lost() {
    if (phase_ == Phase::streaming) {
        if (auto server = server_.lock()) server->fetchEnded(inputEnded_);
    }
    close();
}

void StreamClient::send(const TcpConnection::SharedBytes& block) {
    if (phase_ != Phase::streaming || !block || block->empty()) return;
    if (carried_ + block->size() > pendingLimit) {
        if (auto server = server_.lock()) server->slowClientDropped();
        close();
        return;
    }
    sendAudio(block);
}

void StreamClient::sendAudio(TcpConnection::SharedBytes block) {
    const std::size_t size = block->size();
    connection_->send(std::move(block), [weak = weak_from_this(), size](std::error_code error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
            self->lost();
        } else if (auto server = self->server_.lock()) {
            server->audioTaken(size);
        }
    });
}

void StreamClient::endStream() {
    if (phase_ != Phase::streaming) {
        close();
        return;
    }
    phase_ = Phase::closed;
    std::shared_ptr<TcpConnection> connection = connection_;
    connection->sendEndOfStream([weak = std::weak_ptr<TcpConnection>(connection)](std::error_code error) {
        if (auto alive = weak.lock(); alive && error) alive->cancel();
    });
    // Holds the connection itself, so the peer can read to the end of the stream.
    queue_.after(endOfStreamClose, [connection] { connection->cancel(); });
}

void StreamClient::close() {
    if (phase_ == Phase::closed) return;
    phase_ = Phase::closed;
    connection_->cancel();
    if (auto server = server_.lock()) server->clientClosed(id_);
}

}  // namespace kelmora
