#pragma once

#include "dispatch/BlockPool.hpp"
#include "dispatch/SerialQueue.hpp"
#include "server/DelayRule.hpp"
#include "server/ListenerBacklog.hpp"
#include "server/RequestReader.hpp"
#include "server/StreamSession.hpp"
#include "server/TcpConnection.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// One admitted connection of the stream server, running its single exchange itself:
//
//   reading ──valid GET──────────────────────────► streaming ──endStream()──► ending: its audio
//      │ └──HEAD, invalid request, FLAC failure──► closing      and the end of stream, closed
//      └──head too large, receive error, end of    (answer,      a second later
//         input, no head within 5 s: closed          then closed)
//
// While streaming it reads on, only to learn how the listener ends its fetch: a listener that
// closes it sends end of input first (its kernel resets the connection instead when it leaves
// audio unread); a connection that fails without that failed under the listener. What a
// listener sends after its request is dropped.
//
// It holds its connection and its request head; what it streams comes from its server, the
// stream header included. Whenever it closes, it tells its server, which then forgets it.
//
// Delivery. A streaming client queues the units it is handed (ListenerBacklog) and gives the
// kernel what it takes at once; the kernel's send buffer is bounded (sendBuffer), so what a
// listener has not read waits where the client can see it. Nor does it hand over more than
// DelayLimits::hiccup of audio beyond what the listener had when it last read: with audio that
// compresses well (FLAC of silence), a few kilobytes in the kernels hold seconds that could not
// be skipped once sent. On every run of the encoder, at
// most every lookEvery, the client looks at its backlog: queued here, still in the kernel
// (handed over but not acknowledged) and in the listener's own socket buffer (the part of its
// widest window it no longer advertises, and while it does not read everything it
// acknowledged since), and its DelayRule decides: pure delay is skipped from the oldest
// audio, a listener that does not read keeps DelayLimits::hiccup of audio, and one that took
// nothing for DelayLimits::gone is cut with a reset, so that the kernel hands it nothing stale.
//
// Threads: the stream queue only. shared_ptr-managed; its handlers hold it weakly. Nothing on
// the delivery path allocates.
class StreamClient : public std::enable_shared_from_this<StreamClient> {
public:
    using Id = std::uint64_t;
    using Clock = DelayRule::Clock;
    using Micros = std::chrono::microseconds;

    // What a client needs of its server; the server outlives none of its clients' calls.
    class Server {
    public:
        virtual ~Server() = default;
        // The open session; none once it ended.
        virtual const StreamSession* session() const = 0;
        // A valid GET or HEAD came from `peer` (address and port).
        virtual void requestArrived(bool get, const std::string& peer) = 0;
        // What a listener of the open session receives before the audio (empty for MP3); none
        // when the session cannot serve a listener (its FLAC encoder does not start).
        virtual const std::vector<std::uint8_t>* streamHeader() = 0;
        // The kernel took this many audio bytes of the connection.
        virtual void audioTaken(std::size_t bytes) = 0;
        // The client was cut for having taken nothing for DelayLimits::gone.
        virtual void goneListenerCut() = 0;
        // A streaming client's fetch ended from the listener's side: `closedByListener` when the
        // listener had ended its input first, else the connection failed under it.
        virtual void fetchEnded(bool closedByListener) = 0;
        // The client closed; the server forgets it.
        virtual void clientClosed(Id id) = 0;
    };

    // What the kernel may hold for a listener (SO_SNDBUF as asked; the kernel doubles it for
    // its bookkeeping): about 80 ms of the stream, at least 2 KiB. A LAN's round trips take a
    // few milliseconds, so that is plenty, also for the catch-up after a hiccup, and what the
    // kernel holds cannot be skipped.
    static int sendBuffer(const StreamSession& session);
    // How often the backlog is looked at, at most.
    static constexpr std::chrono::milliseconds lookEvery{50};

    StreamClient(SerialQueue& queue, Id id, std::shared_ptr<TcpConnection> connection, std::weak_ptr<Server> server);
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    // Starts the connection and reads the request head.
    void start();
    bool streaming() const { return phase_ == Phase::streaming; }
    // Audio the kernel took for this client that it has not acknowledged yet.
    std::size_t unacknowledgedBytes() { return connection_->unacknowledgedBytes(); }

    // A run of the encoder begins at `now`: looks at the backlog (see above), skipping or
    // cutting. The rule's time starts with the first look.
    void deliveryBegins(Clock::time_point now);
    // Streaming only. Queues a unit of whole frames lasting `duration` and writes what the
    // kernel takes.
    void send(const TcpConnection::SharedBytes& block, Micros duration);

    // The backlog as last looked at, with what is queued now; the audio skipped so far.
    Micros backlog() const { return backlog_.waiting() + held_; }
    Micros skipped() const { return backlog_.skipped(); }
    const std::string& peer() const { return connection_->remoteDescription(); }

    // The session ended: a streaming client gets what it has queued and the end of the stream
    // and is closed a second later (it keeps itself alive for that); any other client is
    // closed at once.
    void endStream();
    // Closes at once and tells the server. Idempotent.
    void close();

private:
    enum class Phase { reading, closing, streaming, ending, closed };

    void readHead();
    void headArrived(const TcpConnection::Bytes& bytes, bool endOfInput, std::error_code error);
    void answer(const StreamSession& session, RequestReader::Verdict verdict);
    void sendAnswer(const std::string& response);
    void startStreaming(const std::string& response, const std::vector<std::uint8_t>& header, int sendBuffer);
    void flush();
    void renumberNext();
    void look(Clock::time_point now);
    void cut();
    void watchInput();
    // The connection failed or the listener closed it: a streaming client tells its server how.
    void lost();

    SerialQueue& queue_;
    const Id id_;
    std::shared_ptr<TcpConnection> connection_;
    std::weak_ptr<Server> server_;
    Phase phase_ = Phase::reading;
    RequestReader request_;

    ListenerBacklog backlog_;
    // FLAC: after a skip, the frames that follow go out under numbers without a gap.
    bool renumbers_ = false;
    BlockPool renumbered_{4};
    DelayLimits limits_;
    std::optional<DelayRule> rule_;
    std::size_t headerLeft_ = 0;  // bytes of the response and stream header not yet taken
    bool awaitingWritable_ = false;
    bool endSent_ = false;
    std::optional<Clock::time_point> lastLook_;
    // At the last look at which the listener had read.
    struct Reading {
        std::uint64_t edge = 0;  // bytes acknowledged and the window beyond them
        std::uint64_t handedOver = 0;
        std::uint64_t acknowledged = 0;
        std::uint64_t withListener = 0;
        Micros audio{0};  // handed over by then
    };
    Reading lastRead_;
    std::uint32_t widestWindow_ = 0;
    Micros held_{0};  // in the kernel and the listener's socket buffer, at the last look
    bool inputEnded_ = false;  // the listener ended its side while streaming
};

}  // namespace kelmora
