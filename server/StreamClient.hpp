#pragma once

#include "protocol/FLACEncoder.hpp"
#include "server/RequestReader.hpp"
#include "server/TcpConnection.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace kelmora {

// One admitted connection of the stream server and where it stands in its single exchange:
//
//   reading ──valid GET──────────────────────────► streaming
//      │ └──HEAD, invalid request, FLAC failure──► closing (answer queued, removed once sent)
//      └──head too large, receive error, end of input, header time-out: removed by the server
//
// Owned by the server's client map; used on the stream queue only.
class StreamClient {
public:
    enum class Phase { reading, closing, streaming };

    // Audio handed to the connection and not yet taken by it, beyond which the client is dropped.
    static constexpr std::size_t pendingLimit = 12288;

    explicit StreamClient(std::shared_ptr<TcpConnection> connection);

    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    TcpConnection& connection() const { return *connection_; }
    const std::shared_ptr<TcpConnection>& sharedConnection() const { return connection_; }

    Phase phase() const { return phase_; }
    bool streaming() const { return phase_ == Phase::streaming; }

    // The request head collected so far; only while reading.
    RequestReader& request() { return request_; }

    // The request has been answered: with the stream (GET) or with a response that closes.
    void answered(Phase next);

    // Counts `bytes` as pending if that keeps the client within pendingLimit; false otherwise.
    bool reserve(std::size_t bytes);
    // A send of `bytes` has been taken by the connection.
    void sent(std::size_t bytes);
    std::size_t pendingBytes() const { return pendingBytes_; }

    // The client's own FLAC encoder, present only for a GET in a FLAC session.
    FLACEncoder* flac() { return flac_ ? &*flac_ : nullptr; }
    void setFlac(FLACEncoder encoder) { flac_.emplace(std::move(encoder)); }

private:
    std::shared_ptr<TcpConnection> connection_;
    RequestReader request_;
    Phase phase_ = Phase::reading;
    std::size_t pendingBytes_ = 0;
    std::optional<FLACEncoder> flac_;
};

}  // namespace kelmora
