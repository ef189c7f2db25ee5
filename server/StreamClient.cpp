#include "server/StreamClient.hpp"

#include <cassert>
#include <utility>

namespace kelmora {

StreamClient::StreamClient(std::shared_ptr<TcpConnection> connection) : connection_(std::move(connection)) {}

void StreamClient::answered(Phase next) {
    assert(phase_ == Phase::reading && next != Phase::reading);
    phase_ = next;
    request_.clear();
}

bool StreamClient::reserve(std::size_t bytes) {
    if (pendingBytes_ + bytes > pendingLimit) return false;
    pendingBytes_ += bytes;
    return true;
}

void StreamClient::sent(std::size_t bytes) {
    assert(bytes <= pendingBytes_);
    pendingBytes_ -= bytes;
}

}  // namespace kelmora
