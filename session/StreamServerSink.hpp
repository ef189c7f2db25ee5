#pragma once

#include "encoding/StreamSink.hpp"
#include "server/StreamServer.hpp"

#include <memory>

namespace kelmora {

// Hands the encoder's output to the stream server. Stream queue only, like the server calls.
class StreamServerSink final : public StreamSink {
public:
    explicit StreamServerSink(std::shared_ptr<StreamServer> server) : server_(std::move(server)) {}

    void deliveryBegins() override;
    void broadcast(Block block) override;
    std::uint64_t broadcastFLAC(const std::int32_t* samples, std::size_t frames) override;

private:
    std::shared_ptr<StreamServer> server_;
};

}  // namespace kelmora
