#pragma once

#include "dispatch/SerialQueue.hpp"
#include "server/RequestReader.hpp"
#include "server/StreamSession.hpp"
#include "server/TcpConnection.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelmora {

// One admitted connection of the stream server, running its single exchange itself:
//
//   reading ──valid GET──────────────────────────► streaming ──endStream()──► closed a second later
//      │ └──HEAD, invalid request, FLAC failure──► closing (answer queued, closed once sent)
//      └──head too large, receive error, end of input, no head within 5 s: closed
//
// While streaming it reads on, only to learn how the listener ends its fetch: a listener that
// closes it sends end of input first (its kernel resets the connection instead when it leaves
// audio unread); a connection that fails without that failed under the listener. What a
// listener sends after its request is dropped.
//
// It holds its connection and its request head; what it streams comes from its server, the
// stream header included. Whenever it closes, it tells its server, which then forgets it.
//
// Back-pressure: a client is judged by the audio that the kernel has still not taken from the
// encoder's earlier deliveries. One delivery may hand it any amount (the catch-up after the
// stream queue stood still), and a listener that reads at line rate takes it at once; one that
// stopped reading keeps what it was handed pending and is dropped.
//
// Threads: the stream queue only. shared_ptr-managed; its handlers hold it weakly.
class StreamClient : public std::enable_shared_from_this<StreamClient> {
public:
    using Id = std::uint64_t;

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
        // The connection took this many audio bytes.
        virtual void audioTaken(std::size_t bytes) = 0;
        virtual void slowClientDropped() = 0;
        // A streaming client's fetch ended from the listener's side: `closedByListener` when the
        // listener had ended its input first, else the connection failed under it.
        virtual void fetchEnded(bool closedByListener) = 0;
        // The client closed; the server forgets it.
        virtual void clientClosed(Id id) = 0;
    };

    // Audio from earlier deliveries a client may still have pending, together with the next
    // block, beyond which it is dropped.
    static constexpr std::size_t pendingLimit = 12288;

    StreamClient(SerialQueue& queue, Id id, std::shared_ptr<TcpConnection> connection, std::weak_ptr<Server> server);
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    // Starts the connection and reads the request head.
    void start();
    bool streaming() const { return phase_ == Phase::streaming; }
    // Audio the kernel took for this client that it has not acknowledged yet.
    std::size_t unacknowledgedBytes() { return connection_->unacknowledgedBytes(); }

    // The encoder begins a delivery: the audio still pending now is what came before it.
    void deliveryBegins() { carried_ = connection_->unsentBytes(); }
    // Streaming only. Drops the client (counted as slow) when what it still had pending from
    // earlier deliveries and this block together exceed pendingLimit.
    void send(const TcpConnection::SharedBytes& block);

    // The session ended: a streaming client sees the end of the stream and is closed a second
    // later (the connection outlives the client for that); any other client is closed at once.
    void endStream();
    // Closes at once and tells the server. Idempotent.
    void close();

private:
    enum class Phase { reading, closing, streaming, closed };

    void readHead();
    void headArrived(const TcpConnection::Bytes& bytes, bool endOfInput, std::error_code error);
    void answer(const StreamSession& session, RequestReader::Verdict verdict);
    void sendResponse(const std::string& response, const std::vector<std::uint8_t>* streamStart);
    void sendAudio(TcpConnection::SharedBytes block);
    void watchInput();
    // The connection failed or the listener closed it: a streaming client tells its server how.
    void lost();

    SerialQueue& queue_;
    const Id id_;
    std::shared_ptr<TcpConnection> connection_;
    std::weak_ptr<Server> server_;
    Phase phase_ = Phase::reading;
    RequestReader request_;
    std::size_t carried_ = 0;
    bool inputEnded_ = false;  // the listener ended its side while streaming
};

}  // namespace kelmora
