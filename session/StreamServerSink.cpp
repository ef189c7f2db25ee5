/*
 * Passes the encoder's calls straight to the shared StreamServer, adding only the current
 * StreamClient clock time when delivery begins.
 */
#include "session/StreamServerSink.hpp"

namespace kelmora {

void StreamServerSink::deliveryBegins() {
    server_->deliveryBegins(StreamClient::Clock::now());
}

void StreamServerSink::broadcast(Block block) {
    server_->broadcast(std::move(block));
}

std::uint64_t StreamServerSink::broadcastFLAC(const std::int32_t* samples, std::size_t frames) {
    return server_->broadcastFLAC(samples, frames);
}

}  // namespace kelmora
