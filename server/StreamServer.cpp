/*
 * Runs a listener and its clients on one queue and fans encoded audio out to them. listen() builds
 * and starts a server, trying again while the port is busy, and openStream() then installs the
 * session that accept() needs before it admits a connection. Audio enters through broadcast() or
 * broadcastFLAC() and reaches the clients through deliver(), with its playing time worked out on
 * the way. Coroutines wait on resolvers kept in ready_ and stopWaiters_, which listener events,
 * timers or a stop answer from the queue.
 */
#include "server/StreamServer.hpp"

#include "platform/Uuid.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Sleep.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto portRetryPause = 350ms;
// Three attempts have two pauses between them, so a port that stays busy adds 2 x 350 ms = 700 ms
// of waiting before the error is thrown.
constexpr int portAttempts = 3;
constexpr auto readinessTimeout = 5s;
constexpr auto stopFallback = 2s;
constexpr std::size_t wavFrameBytes = 4;  // 16-bit stereo

std::string endpointText(const std::string& address, std::uint16_t port) {
    return address + ":" + std::to_string(port);
}

bool isIPv4Text(const std::string& text) {
    in_addr parsed{};
    // inet_pton() reads only up to the first NUL, so a valid address followed by a NUL and more
    // text would pass without the find().
    return text.find('\0') == std::string::npos && ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

std::exception_ptr serverEnded() {
    return std::make_exception_ptr(SonosError(ErrorKind::serverEnded));
}

}  // namespace

// The base is initialised before the members, so `address` is still intact when the base reads it
// and is moved from only afterwards.
StreamServer::PortInUse::PortInUse(std::string address, std::uint16_t port)
    : SonosError({.kind = ErrorKind::portInUse, .host = address, .code = std::to_string(port)}),
      address(std::move(address)),
      port(port) {}

StreamServer::StreamServer(Token, SerialQueue& queue, std::string address, std::uint16_t port,
                           const StreamListenerFactory& listeners)
    : queue_(queue), address_(std::move(address)), port_(port) {
    // Port 0 would let the system pick a port, but the URL and canReuse() work from port_, which
    // would still say 0.
    if (port_ == 0 || !isIPv4Text(address_)) {
        throw SonosError({.kind = ErrorKind::invalidListenerAddress, .host = endpointText(address_, port_)});
    }
    std::error_code error;
    listener_ = listeners(queue_, address_, port_, error);
    // A busy port leaves here as PortInUse, which listen() catches and retries; any other error
    // passes straight through listen() to its caller.
    if (!listener_) std::rethrow_exception(listenerError(error, address_, port_));
}

// Off the queue, the members are moved into an empty block, so this server's references are
// dropped when the queue destroys that block. On the queue, ordinary member destruction is enough.
StreamServer::~StreamServer() {
    // The listener and the connections belong to the queue's event loop and must end there.
    if (!queue_.isCurrent()) queue_.async([listener = std::move(listener_), clients = std::move(clients_)] {});
}

std::exception_ptr StreamServer::listenerError(const std::error_code& error, const std::string& address,
                                               std::uint16_t port) {
    // The exception type decides what listen() does next: PortInUse leads to another attempt,
    // everything else ends the start with the system's error attached as cause.
    if (error == std::errc::address_in_use) return std::make_exception_ptr(PortInUse(address, port));
    const SystemError cause = TcpListener::describe(error);
    return std::make_exception_ptr(
        SonosError(Failure{.kind = ErrorKind::listenerFailed, .host = endpointText(address, port)}.withCause(
            {.kind = ErrorKind::system, .detail = cause.libraryText, .reason = cause.reason})));
}

Task<std::shared_ptr<StreamServer>> StreamServer::listen(SerialQueue& queue, std::string address, std::uint16_t port,
                                                         StreamListenerFactory listeners) {
    // Each round makes a new server, because one that was started or stopped refuses to start
    // again. A round fails either in the constructor, which leaves no server to stop, or in
    // start().
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        std::shared_ptr<StreamServer> server;
        try {
            server = std::make_shared<StreamServer>(Token{}, queue, address, port, listeners);
        } catch (const PortInUse&) {
            failure = std::current_exception();
        }
        if (server) {
            try {
                co_await server->start();
                co_return server;
            } catch (...) {
                failure = std::current_exception();
            }
            // co_await is not allowed inside a catch handler, so the failure is stored first and
            // the stop is awaited here, before the next attempt needs the port.
            co_await server->stop();
        }
        bool busy = false;
        // An exception_ptr shows its type only when rethrown, hence the throw and catch just to
        // learn whether the port was busy.
        try {
            std::rethrow_exception(failure);
        } catch (const PortInUse&) {
            busy = true;
        } catch (...) {
        }
        if (!busy || attempt == portAttempts) std::rethrow_exception(failure);
        co_await sleepFor(portRetryPause);
    }
}

bool StreamServer::canReuse(const std::string& address, std::uint16_t port) const {
    // Address and port are const and can be compared on the calling thread; the hop to the queue,
    // needed for the two flags, happens only when both match.
    return address == address_ && port == port_ && queue_.sync([this] { return listening_ && !stopped_; });
}

// The waits are named locals: g++ 12 destroys a temporary with captures inside a co_await
// expression twice.
Task<void> StreamServer::start() {
    Completion<void> ready([weak = weak_from_this(), &queue = queue_](Resolver<void> waiter) {
        queue.async([weak, waiter] {
            if (auto self = weak.lock()) self->beginStart(waiter);
        });
        return Completion<void>::Abort{};
    });
    co_await ready;
}

void StreamServer::beginStart(Resolver<void> waiter) {
    // A refused start fails its own waiter and leaves ready_ alone, so an earlier start that is
    // still pending keeps its answer.
    if (started_ || stopped_) {
        waiter.fail(std::make_exception_ptr(SonosError(ErrorKind::listenerAlreadyStarted)));
        return;
    }
    started_ = true;
    ready_ = std::move(waiter);
    // The server owns the listener and the listener holds these handlers; a strong pointer in them
    // would form a cycle and keep both alive.
    std::weak_ptr<StreamServer> weak = weak_from_this();
    listener_->setStateHandler([weak](StreamListener::State state, std::error_code error) {
        if (auto self = weak.lock()) self->listenerChanged(state, error);
    });
    listener_->setConnectionHandler([weak](std::shared_ptr<TcpConnection> connection) {
        if (auto self = weak.lock()) self->accept(std::move(connection));
    });
    listener_->start();
    // Only answers the waiter; listen() then stops the server.
    queue_.after(readinessTimeout, [weak] {
        // The timer is not cancelled when the start settles earlier; resolveReady() then finds
        // ready_ empty and does nothing.
        if (auto self = weak.lock()) {
            self->resolveReady(std::make_exception_ptr(SonosError(ErrorKind::serverNotReady)));
        }
    });
}

void StreamServer::listenerChanged(StreamListener::State state, std::error_code error) {
    switch (state) {
        case StreamListener::State::ready:
            listening_ = true;
            resolveReady(nullptr);
            break;
        // Waiting fails a pending start but keeps the session and clients, since a later ready
        // event turns listening_ on again. With address in use as the error, the waiter gets
        // PortInUse and listen() retries.
        case StreamListener::State::waiting:
            listening_ = false;
            resolveReady(listenerError(error, address_, port_));
            break;
        case StreamListener::State::failed:
            resolveReady(listenerError(error, address_, port_));
            finishStop();
            break;
        case StreamListener::State::cancelled:
            resolveReady(serverEnded());
            finishStop();
            break;
        case StreamListener::State::setup:
            break;
    }
}

// Answers the pending start at most once: the first outcome wins and later calls return at once. A
// null failure means success. ready_ is emptied before the waiter is answered, so code run by the
// answer cannot find it again.
void StreamServer::resolveReady(std::exception_ptr failure) {
    if (!ready_) return;
    Resolver<void> waiter = std::move(*ready_);
    ready_.reset();
    if (failure) {
        waiter.fail(failure);
    } else {
        waiter.resolve();
    }
}

Task<void> StreamServer::stop() {
    // Handlers and timers hold the server weakly, so this local keeps it alive in the coroutine
    // until the stop has finished.
    auto self = shared_from_this();
    Completion<void> finished([weak = weak_from_this(), &queue = queue_](Resolver<void> waiter) {
        queue.async([weak, waiter] {
            if (auto self = weak.lock()) {
                self->beginStop(waiter);
            } else {
                waiter.resolve();
            }
        });
        return Completion<void>::Abort{};
    });
    co_await finished;
}

// Every call queues its waiter, but only the first cancels the listener and starts the fallback
// timer. The waiter is stored first so that whichever path reaches finishStop() also answers it.
void StreamServer::beginStop(Resolver<void> waiter) {
    stopWaiters_.push_back(std::move(waiter));
    if (!stopped_) {
        stopped_ = true;
        listener_->cancel();
        closeSession();
        resolveReady(serverEnded());
        // For a listener that never reports its end.
        queue_.after(stopFallback, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->finishStop();
        });
    }
    // A listener that was never started, or has already finished, has no end left to report, so
    // the waiters are answered now rather than by the fallback.
    if (!started_ || listenerFinished_) finishStop();
}

// May run more than once, for example on the cancelled event and again from the fallback timer.
// The later run finds no session, clients or waiters left, because each is emptied as it is
// handled.
void StreamServer::finishStop() {
    listening_ = false;
    listenerFinished_ = true;
    closeSession();
    for (auto& waiter : std::exchange(stopWaiters_, {}))
        waiter.resolve();
}

std::string StreamServer::openStream(AudioFormat format, std::int32_t sampleRate, std::set<std::string> allowed,
                                     DelayLimits limits, std::shared_ptr<const FLACLibrary> flac) {
    StreamSession session{
        .path = "/" + Uuid::random().lowerString() + "/live." + format.rawValue(),
        .format = format,
        .allowed = std::move(allowed),
        .sampleRate = sampleRate,
        .waveHeader = format.waveHeader(sampleRate),
        .flacLibrary = nullptr,
        .limits = limits,
    };
    // libFLAC is loaded before anything on the queue changes, so a loading error leaves the server
    // as it was.
    if (format == AudioFormat::flac) session.flacLibrary = flac ? std::move(flac) : std::make_shared<FLACLibrary>();
    return queue_.sync([&]() -> std::string {
        // The check and the installation share one block on the queue, so no listener event or
        // stop can come between them.
        if (!listening_ || stopped_ || session_) throw SonosError(ErrorKind::listenerNotReadyForSession);
        stats_ = {};
        flac_.reset();
        mp3_.reset();
        // The presence of mp3_ is what sends broadcast() down the MP3 path.
        if (session.format == AudioFormat::mp3) mp3_.emplace();
        session_.emplace(std::move(session));
        return "http://" + endpointText(address_, port_) + session_->path;
    });
}

void StreamServer::closeSession() {
    // The session goes first, so a client that asks for it while closing gets null. The map is
    // emptied before the loop, so closing clients cannot disturb the iteration.
    session_.reset();
    flac_.reset();
    mp3_.reset();
    for (auto& [id, client] : std::exchange(clients_, {}))
        client->close();
}

void StreamServer::accept(std::shared_ptr<TcpConnection> connection) {
    const std::string& host = connection->remoteHost();
    // The limit counts every accepted connection, streaming or not, until its queued removal has
    // run: with eight in the map, a ninth is cancelled.
    if (stopped_ || !session_ || clients_.size() >= clientLimit || host.empty() || !session_->allowed.contains(host)) {
        connection->cancel();
        return;
    }
    const ClientId id = nextClientId_++;
    // StreamClient::Server is a private base, so the cast has to be made inside this class. The
    // pointer shares the server's ownership count, and clients keep it weakly because the server
    // owns them.
    std::weak_ptr<StreamClient::Server> self =
        std::shared_ptr<StreamClient::Server>(shared_from_this(), static_cast<StreamClient::Server*>(this));
    auto client = std::make_shared<StreamClient>(queue_, id, std::move(connection), std::move(self));
    // The client is in the map before it starts. Ids only grow, so walking the map visits clients
    // in the order they came, which snapshot() relies on.
    clients_.emplace(id, client);
    client->start();
}

const StreamSession* StreamServer::session() const {
    // The pointer is valid only until the session is reset, so it must not be kept for later work
    // on the queue.
    return session_ ? &*session_ : nullptr;
}

void StreamServer::requestArrived(bool get, const std::string& peer) {
    stats_.requests += 1;
    stats_.lastRequest = Request{get ? "GET" : "HEAD", peer};
}

// Null means the request cannot be served: there is no session, or the FLAC encoder could not be
// made. MP3 has no header but is no failure, so it returns an empty vector instead.
const std::vector<std::uint8_t>* StreamServer::streamHeader() {
    static const std::vector<std::uint8_t> none;
    if (!session_) return nullptr;
    if (session_->format == AudioFormat::wav) return &session_->waveHeader;
    if (session_->format == AudioFormat::mp3) return &none;
    if (!flac_) {
        try {
            // If this throws, flac_ stays empty and the next listener's request tries again.
            flac_.emplace(session_->flacLibrary, session_->sampleRate);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return &flac_->streamHeader();
}

void StreamServer::audioTaken(std::size_t bytes) {
    stats_.sentBytes += bytes;
}

void StreamServer::goneListenerCut() {
    stats_.slowDisconnects += 1;
}

void StreamServer::fetchEnded(bool closedByListener) {
    (closedByListener ? stats_.fetchesClosed : stats_.fetchesFailed) += 1;
}

// Called while a delivery may still walk the client map: the client is forgotten right after.
void StreamServer::clientClosed(ClientId id) {
    // Ids are not reused, so a removal that runs after the map was emptied or refilled finds
    // nothing and does no harm.
    queue_.async([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) self->clients_.erase(id);
    });
}

void StreamServer::deliveryBegins(StreamClient::Clock::time_point now) {
    assert(queue_.isCurrent());
    for (const auto& [id, client] : clients_)
        client->deliveryBegins(now);
}

void StreamServer::broadcast(TcpConnection::SharedBytes block) {
    assert(queue_.isCurrent());
    if (!block || block->empty() || !session_) return;
    if (mp3_) {
        const Mp3Framer::Frames frames = mp3_->append(*block);
        // No bytes means the block completed no whole MP3 frame, so there is nothing to send yet.
        if (frames.bytes) deliver(frames.bytes, frames.duration);
        return;
    }
    const std::int64_t pcmFrames = static_cast<std::int64_t>(block->size() / wavFrameBytes);
    // Multiplying first keeps the precision: 1920 bytes are 480 frames, and 480 x 1,000,000 /
    // 48,000 gives 10,000 microseconds.
    deliver(block, std::chrono::microseconds(pcmFrames * 1'000'000 / session_->sampleRate));
}

void StreamServer::deliver(const TcpConnection::SharedBytes& block, std::chrono::microseconds duration) {
    for (const auto& [id, client] : clients_)
        client->send(block, duration);
}

std::size_t StreamServer::broadcastFLAC(const std::int32_t* samples, std::size_t frames) {
    assert(queue_.isCurrent());
    const bool listened =
        std::any_of(clients_.begin(), clients_.end(), [](const auto& entry) { return entry.second->streaming(); });
    // flac_ is made by streamHeader() when a listener is answered, so before that there is no
    // encoder to feed.
    if (!flac_ || !listened) return 0;
    flacProduced_ = 0;
    // The encoder calls frame() for each frame it completes, and frame() adds to flacProduced_;
    // samples that complete none give 0.
    flac_->encode(samples, frames, *this);
    return flacProduced_;
}

void StreamServer::frame(std::span<const std::uint8_t> bytes, std::uint32_t samples) {
    BlockPool::Block block = flacBlocks_.take();
    // The encoder's bytes are copied into a pooled block of their own, which all clients then
    // share.
    block->assign(bytes.begin(), bytes.end());
    flacProduced_ += bytes.size();
    // The product needs 64 bits: 4096 samples x 1,000,000 is past the signed 32-bit range. At
    // 48,000 Hz the result is 85,333 microseconds, rounded down.
    deliver(block, std::chrono::microseconds(std::int64_t{samples} * 1'000'000 / session_->sampleRate));
}

void StreamServer::endStream() {
    queue_.sync([this] {
        session_.reset();
        flac_.reset();
        mp3_.reset();
        // Clients leave the map at once, so later blocks do not reach them and a new session can
        // open while they finish.
        for (auto& [id, client] : std::exchange(clients_, {}))
            client->endStream();
    });
}

StreamServer::Stats StreamServer::snapshot() const {
    return queue_.sync([this] {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        // The per-client figures are added to a copy, so stats_ holds only the running counters
        // and repeated snapshots do not add up.
        Stats copy = stats_;
        for (const auto& [id, client] : clients_) {
            if (!client->streaming()) continue;
            copy.streams.push_back({client->peer(), duration_cast<milliseconds>(client->backlog()),
                                    duration_cast<milliseconds>(client->skipped())});
            copy.unacknowledgedBytes += client->unacknowledgedBytes();
        }
        copy.listeners = static_cast<std::int64_t>(copy.streams.size());
        return copy;
    });
}

}  // namespace kelmora
