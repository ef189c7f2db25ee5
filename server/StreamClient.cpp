#include "server/StreamClient.hpp"

#include "protocol/FLACFrame.hpp"
#include "protocol/SonosError.hpp"

#include <algorithm>
#include <cassert>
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

// Gives no Content-Length, as a live stream has no length known in advance; the body ends where
// the connection closes.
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
    // An error closes the client even if this piece completed the head. End of input does not: a
    // complete head that arrives with it is still answered.
    const RequestReader::Verdict verdict = request_.append(bytes, session->path);
    if (verdict == RequestReader::Verdict::tooLarge || error) {
        close();
    } else if (verdict != RequestReader::Verdict::incomplete) {
        // The head is judged, so its buffer of up to 8192 bytes is released before a stream that
        // may run for hours.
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
        sendAnswer(notFoundResponse);
        return;
    }
    const bool get = verdict == RequestReader::Verdict::get;
    const auto server = server_.lock();
    if (!server) return;
    server->requestArrived(get, connection_->remoteDescription());
    if (!get) {
        sendAnswer(okResponse(session.format));
        return;
    }
    if (const std::vector<std::uint8_t>* header = server->streamHeader()) {
        limits_ = session.limits;
        renumbers_ = session.format == AudioFormat::flac;
        startStreaming(okResponse(session.format), *header, sendBuffer(session));
    } else {
        sendAnswer(unavailableResponse);
    }
}

// An answer without a stream: the connection closes once it is sent.
void StreamClient::sendAnswer(const std::string& response) {
    phase_ = Phase::closing;
    connection_->send(std::make_shared<const TcpConnection::Bytes>(response.begin(), response.end()),
                      [weak = weak_from_this()](std::error_code error) {
                          auto self = weak.lock();
                          if (!self) return;
                          if (error) {
                              self->lost();
                          } else {
                              self->close();
                          }
                      });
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

// The response and the stream header go out as the first unit, never skipped; the audio
// follows from the next unit the encoder delivers.
int StreamClient::sendBuffer(const StreamSession& session) {
    // Bytes per second: 16-bit PCM, FLAC about as much (24-bit frames compressed), MP3 160 kbit/s.
    const int perSecond = session.format == AudioFormat::mp3 ? 20000 : 4 * session.sampleRate;
    return std::max(2048, perSecond * 80 / 1000);
}

void StreamClient::startStreaming(const std::string& response, const std::vector<std::uint8_t>& header,
                                  int sendBuffer) {
    phase_ = Phase::streaming;
    connection_->limitSendBuffer(sendBuffer);
    connection_->setWritableHandler([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->awaitingWritable_ = false;
            self->flush();
        }
    });
    auto start = std::make_shared<TcpConnection::Bytes>(response.begin(), response.end());
    start->insert(start->end(), header.begin(), header.end());
    headerLeft_ = start->size();
    backlog_.begin(std::move(start));
    flush();
    watchInput();
}

void StreamClient::send(const TcpConnection::SharedBytes& block, Micros duration) {
    if (phase_ != Phase::streaming || !block || block->empty()) return;
    backlog_.push(block, duration);
    // Audio beyond what the listener's own buffer can cover once it reads again is only delay.
    // The newest `buffer` of audio always stays, so that something goes out when the listener
    // makes room: its acknowledgements are all that tells it reads again.
    backlog_.keepAtMost(std::max(Micros(limits_.hiccup) - held_, Micros(limits_.buffer)));
    flush();
}

void StreamClient::flush() {
    if (awaitingWritable_ || (phase_ != Phase::streaming && phase_ != Phase::ending)) return;
    for (;;) {
        // The next look that finds it reading goes on.
        if (backlog_.handedOverAudio() - lastRead_.audio >= limits_.hiccup) return;
        renumberNext();
        const std::span<const std::uint8_t> bytes = backlog_.unwritten();
        if (bytes.empty()) break;
        std::error_code error;
        const std::size_t count = connection_->writeSome(bytes, error);
        if (error) {
            lost();
            return;
        }
        if (count == 0) {
            awaitingWritable_ = true;
            connection_->awaitWritable();
            return;
        }
        backlog_.written(count);
        const std::size_t header = std::min(count, headerLeft_);
        headerLeft_ -= header;
        if (auto server = server_.lock(); server && count > header) server->audioTaken(count - header);
    }
    if (phase_ == Phase::ending && !endSent_) {
        endSent_ = true;
        connection_->sendEndOfStream([weak = std::weak_ptr<TcpConnection>(connection_)](std::error_code error) {
            if (auto alive = weak.lock(); alive && error) alive->cancel();
        });
    }
}

// Decoders such as libFLAC's fill a gap in the frame numbers with silence, which would bring
// back the delay a skip took away: every frame after a skip goes out as many numbers earlier as
// frames were skipped before it.
void StreamClient::renumberNext() {
    const TcpConnection::SharedBytes* next = backlog_.next();
    const std::uint64_t skipped = backlog_.skippedUnits();
    if (!renumbers_ || skipped == 0 || !next) return;
    const std::optional<std::uint64_t> number = FLACFrame::number(**next);
    if (!number || *number < skipped) return;
    BlockPool::Block copy = renumbered_.take();
    if (FLACFrame::renumber(**next, *number - skipped, *copy)) backlog_.replaceNext(std::move(copy));
}

void StreamClient::deliveryBegins(Clock::time_point now) {
    if (phase_ != Phase::streaming || (lastLook_ && now - *lastLook_ < lookEvery)) return;
    lastLook_ = now;
    if (!rule_) rule_.emplace(limits_, now);
    look(now);
}

void StreamClient::look(Clock::time_point now) {
    const std::optional<TcpDelivery> delivery = connection_->delivery();
    if (!delivery) return;
    const std::uint64_t handedOver = backlog_.handedOver();
    const std::uint64_t acknowledged = std::min(handedOver, delivery->acknowledged);
    const std::uint64_t inKernel = handedOver - acknowledged;
    // Its socket buffer holds at least what it no longer advertises of its widest window. A
    // window wider than ever before is the receiver growing its buffer, not the listener
    // reading: the edge it is judged by moves with it.
    std::uint64_t withListener = 0;
    if (delivery->peerWindow) {
        if (*delivery->peerWindow > widestWindow_) {
            if (widestWindow_ > 0) lastRead_.edge += *delivery->peerWindow - widestWindow_;
            widestWindow_ = *delivery->peerWindow;
        }
        withListener = widestWindow_ - *delivery->peerWindow;
    }
    // It has read when nothing waits for it anywhere, or when the right edge of its window
    // moved on by at least half of what it was handed since it last read (a receiver that does
    // not read still reopens its window a little as it packs what it holds). While it does not
    // read, everything it acknowledged since sits in its buffer.
    const std::uint64_t edge = acknowledged + delivery->peerWindow.value_or(0);
    const bool read = (backlog_.empty() && inKernel == 0 && withListener == 0) ||
                      (edge > lastRead_.edge && edge - lastRead_.edge >= (handedOver - lastRead_.handedOver) / 2);
    if (read) {
        lastRead_ = {edge, handedOver, acknowledged, withListener, backlog_.handedOverAudio()};
        flush();
    } else {
        withListener = std::max(withListener, lastRead_.withListener + acknowledged - lastRead_.acknowledged);
    }
    held_ = backlog_.lastHandedOver(inKernel + withListener);

    const DelayRule::Verdict verdict = rule_->observe(now, backlog(), read);
    if (verdict.gone) {
        cut();
    } else if (verdict.skip > Micros::zero()) {
        backlog_.skip(verdict.skip);
    }
}

void StreamClient::cut() {
    phase_ = Phase::closed;
    connection_->abort();
    if (auto server = server_.lock()) {
        server->goneListenerCut();
        server->clientClosed(id_);
    }
}

void StreamClient::endStream() {
    if (phase_ != Phase::streaming) {
        close();
        return;
    }
    phase_ = Phase::ending;
    flush();
    // Holds the client itself, so the peer can read to the end of the stream.
    queue_.after(endOfStreamClose, [self = shared_from_this()] {
        self->phase_ = Phase::closed;
        self->connection_->cancel();
    });
}

void StreamClient::close() {
    if (phase_ == Phase::closed) return;
    // Set before cancel(), so that the cancelled state it causes finds the client closed and does
    // not report it twice.
    phase_ = Phase::closed;
    connection_->cancel();
    if (auto server = server_.lock()) server->clientClosed(id_);
}

}  // namespace kelmora
