#pragma once

#include "dispatch/BlockPool.hpp"
#include "dispatch/SerialQueue.hpp"
#include "protocol/AudioFormat.hpp"
#include "protocol/FLACEncoder.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Completion.hpp"
#include "runtime/Task.hpp"
#include "server/Mp3Framer.hpp"
#include "server/StreamClient.hpp"
#include "server/StreamListener.hpp"
#include "server/StreamSession.hpp"
#include "server/TcpConnection.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kelmora {

// The small HTTP server the speakers pull the stream from: one TCP listener on one local IPv4
// address and port, at most one stream session at a time, one GET or HEAD per connection, and
// delivery of every encoded block to each streaming connection with a bounded backlog (see
// StreamClient and DelayRule).
//
// Threads. All state lives on the stream queue given at creation; the queue must outlive the
// server. The server is shared_ptr-managed and every handler and timer holds it weakly.
//   - Main thread (coroutines on the MainExecutor): listen(), stop(), canReuse(), openStream(),
//     endStream(), snapshot(). The last four hop synchronously onto the queue, so they must
//     never be called from the queue itself.
//   - Stream queue only (the encoder's handlers): broadcast(), broadcastFLAC().
class StreamServer : public std::enable_shared_from_this<StreamServer>,
                     private StreamClient::Server,
                     private FLACEncoder::FrameSink {
    struct Token {
        explicit Token() = default;
    };

public:
    // Connections served at once; further ones are closed unanswered.
    static constexpr std::size_t clientLimit = 8;

    // A valid request: its method ("GET", "HEAD") and the remote endpoint it came from.
    struct Request {
        std::string method;
        std::string peer;
        friend bool operator==(const Request&, const Request&) = default;
    };

    // Counters of the current session, reset by openStream() and kept by endStream().
    struct Stats {
        // Valid GET and HEAD requests.
        std::int64_t requests = 0;
        // Streaming clients at the moment of snapshot(); not maintained otherwise.
        std::int64_t listeners = 0;
        // Audio bytes taken by connections (response headers and stream headers not counted).
        std::uint64_t sentBytes = 0;
        // Listeners cut for having taken nothing for DelayLimits::gone.
        std::int64_t slowDisconnects = 0;
        // In a snapshot: every streaming client, in the order they came.
        struct Listener {
            std::string peer;  // address and port
            std::chrono::milliseconds backlog{0};
            std::chrono::milliseconds skipped{0};  // since it joined
            friend bool operator==(const Listener&, const Listener&) = default;
        };
        std::vector<Listener> streams;
        // Fetches that ended from the listener's side: it closed its side first, or the
        // connection failed under it (reset, gone) without that.
        std::int64_t fetchesClosed = 0;
        std::int64_t fetchesFailed = 0;
        // Of sentBytes, what the streaming clients have not acknowledged yet, at the moment of
        // snapshot(): audio still on its way.
        std::uint64_t unacknowledgedBytes = 0;
        std::optional<Request> lastRequest;
    };

    // The port is held by another socket.
    class PortInUse : public SonosError {
    public:
        PortInUse(std::string address, std::uint16_t port);

        std::string address;
        std::uint16_t port;
    };

    // A started server on `address` (dotted-quad IPv4) and `port`. A busy port is tried three
    // times with pauses of 0.35 s on the executor's clock. Throws SonosError or PortInUse; a
    // server whose start failed is stopped before the error is reported.
    static Task<std::shared_ptr<StreamServer>> listen(SerialQueue& queue, std::string address, std::uint16_t port,
                                                      StreamListenerFactory listeners = tcpStreamListeners());

    // Whether this server can serve the next stream on `address` and `port`.
    bool canReuse(const std::string& address, std::uint16_t port) const;

    // Cancels the listener, closes the session and waits until the listener has finished
    // (at most about 2 s). Never fails; may be called any number of times.
    Task<void> stop();

    // Opens the stream session and returns its URL. `allowed` holds the host texts that may
    // fetch it; `limits` bound each listener's backlog. Throws SonosError when the server is not
    // listening or a session is open, and libFLAC's loading error for a FLAC session.
    // A FLAC session encodes with `flac`, by default the system's libFLAC.
    std::string openStream(AudioFormat format, std::int32_t sampleRate, std::set<std::string> allowed,
                           DelayLimits limits = {}, std::shared_ptr<const FLACLibrary> flac = nullptr);

    // Ends the session gracefully: streaming clients see the end of the stream and are closed a
    // second later, the others at once. The counters keep their values.
    void endStream();

    // A copy of the counters with the current number of streaming clients.
    Stats snapshot() const;

    // Stream queue only. The encoder begins a delivery at `now`: every listener's backlog is
    // looked at (see StreamClient::deliveryBegins).
    void deliveryBegins(StreamClient::Clock::time_point now);

    // Stream queue only. Hands the same block to every streaming client: WAV blocks of whole
    // frames as they are; MP3 in blocks of whole MP3 frames, what follows the last one waiting
    // for the next block.
    void broadcast(TcpConnection::SharedBytes block);

    // Stream queue only. Encodes `frames` interleaved stereo frames of 24-bit values once, with
    // the stream's FLAC encoder, and hands each frame it completed to every streaming client as
    // a unit of its own; returns their size. Encodes nothing while nobody listens. Throws
    // SonosError when libFLAC fails.
    std::size_t broadcastFLAC(const std::int32_t* samples, std::size_t frames);

    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }

    // Use listen(). Validates and creates the listener; binds nothing yet.
    StreamServer(Token, SerialQueue& queue, std::string address, std::uint16_t port,
                 const StreamListenerFactory& listeners);
    ~StreamServer();

    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

private:
    using ClientId = StreamClient::Id;

    static std::exception_ptr listenerError(const std::error_code& error, const std::string& address,
                                            std::uint16_t port);

    Task<void> start();

    // Everything below runs on the queue.
    void beginStart(Resolver<void> waiter);
    void beginStop(Resolver<void> waiter);
    void listenerChanged(StreamListener::State state, std::error_code error);
    void resolveReady(std::exception_ptr failure);
    void finishStop();
    void closeSession();

    void accept(std::shared_ptr<TcpConnection> connection);

    // What the clients report, on the queue.
    const StreamSession* session() const override;
    void requestArrived(bool get, const std::string& peer) override;
    const std::vector<std::uint8_t>* streamHeader() override;
    void audioTaken(std::size_t bytes) override;
    void goneListenerCut() override;
    void fetchEnded(bool closedByListener) override;
    void clientClosed(ClientId id) override;

    SerialQueue& queue_;
    std::shared_ptr<StreamListener> listener_;
    const std::string address_;
    const std::uint16_t port_;
    std::optional<StreamSession> session_;
    void deliver(const TcpConnection::SharedBytes& block, std::chrono::microseconds duration);
    // A frame of the FLAC encoder, for every listener.
    void frame(std::span<const std::uint8_t> bytes, std::uint32_t samples) override;

    // The FLAC session's one encoder, made when its first listener is answered.
    std::optional<FLACEncoder> flac_;
    // Enough for the backlog a listener may keep.
    BlockPool flacBlocks_{512};
    std::size_t flacProduced_ = 0;  // by the current broadcastFLAC()
    std::optional<Mp3Framer> mp3_;
    std::map<ClientId, std::shared_ptr<StreamClient>> clients_;
    ClientId nextClientId_ = 0;
    Stats stats_;
    std::optional<Resolver<void>> ready_;
    bool listening_ = false;
    bool stopped_ = false;
    bool started_ = false;
    bool listenerFinished_ = false;
    std::vector<Resolver<void>> stopWaiters_;
};

}  // namespace kelmora
